#!/usr/bin/env bash
# Cross-compiles the Windows-only COM back end with mingw-w64 and links a small program against
# ole32/oleaut32/uuid, so that code which no Linux build compiles cannot break unnoticed.
# Installs the cross compiler (Debian packages) when it is missing; needs root for that.
# Exits non-zero on any failure.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
src="$root/src"

log() { printf '%s\n' "check_windows_build: $*" >&2; }

apt_install() {
    if [[ $(id -u) -ne 0 ]]; then
        log "missing packages ($*) and not root: install them with apt-get first"
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    # Another apt may hold the lock for a while on a shared machine.
    apt-get -o DPkg::Lock::Timeout=600 update -qq
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "$@" >/dev/null
}

# The posix thread model is the one whose libstdc++ has the full C++ thread support.
cxx=""
for candidate in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++; do
    if command -v "$candidate" >/dev/null 2>&1; then
        cxx="$candidate"
        break
    fi
done
if [[ -z $cxx ]]; then
    log "installing the mingw-w64 cross compiler"
    apt_install g++-mingw-w64-x86-64-posix
    cxx=x86_64-w64-mingw32-g++-posix
fi
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null 2>&1 || apt_install binutils-mingw-w64-x86-64

if [[ ! -f /usr/include/nlohmann/json.hpp ]]; then
    log "installing the nlohmann-json headers"
    apt_install nlohmann-json3-dev
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Only the nlohmann headers may come from /usr/include: the rest of it is glibc's and would shadow
# mingw's own C headers.
mkdir -p "$work/include"
ln -s /usr/include/nlohmann "$work/include/nlohmann"

flags=(-std=c++20 -O1 -Wall -Wextra -Wpedantic -I"$src" -I"$work/include")

log "compiler: $("$cxx" --version | head -n 1)"

objects=()
for file in "$src"/automation/*.cpp; do
    object="$work/$(basename "${file%.cpp}").o"
    log "compiling ${file#"$root"/}"
    "$cxx" "${flags[@]}" -Werror -c "$file" -o "$object"
    objects+=("$object")
done

# The engine is not linked (its item types need the package layer, which is built on libxml2 and
# libzip), but it must compile against the Windows headers and library.
log "compiling src/core/merger_com.cpp"
"$cxx" "${flags[@]}" -c "$src/core/merger_com.cpp" -o "$work/merger_com.o"

cat >"$work/com_probe.cpp" <<'EOF'
// Creates an automation object by ProgID and reads one property: on Windows,
// `com_probe.exe PowerPoint.Application Version` shows whether PowerPoint answers.
#include <cstdio>
#include <string>

#include "automation/object.hpp"

int main(int argc, char** argv) {
    const std::string progid = argc > 1 ? argv[1] : "PowerPoint.Application";
    const std::string property = argc > 2 ? argv[2] : "Version";
    try {
        const automation::ObjectPtr object = automation::create_object(progid);
        std::printf("%s.%s = %s\n", progid.c_str(), property.c_str(), object->get(property).to_text().c_str());
        object->call("Quit", {}, {{"SaveChanges", false}});
        return 0;
    } catch (const automation::Error& error) {
        std::printf("%s\n", error.what());
        return 1;
    }
}
EOF

log "linking com_probe.exe against ole32, oleaut32 and uuid"
"$cxx" "${flags[@]}" -Werror "$work/com_probe.cpp" "${objects[@]}" -o "$work/com_probe.exe" \
    -static -lole32 -loleaut32 -luuid

# The program must really call into COM: were the back end compiled out, these imports would be missing.
# (The listing is kept in a variable: grep -q on a pipe would stop objdump early and trip pipefail.)
listing="$("$objdump" -p "$work/com_probe.exe")"
imports="$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$listing" | tr 'A-Z' 'a-z')"
for dll in ole32.dll oleaut32.dll; do
    if ! grep -qx "$dll" <<<"$imports"; then
        log "com_probe.exe does not import $dll; imports: $(tr '\n' ' ' <<<"$imports")"
        exit 1
    fi
done
for symbol in CoInitializeEx CLSIDFromProgID CoCreateInstance SysAllocStringLen VariantClear; do
    if ! grep -q "[[:space:]]$symbol\$" <<<"$listing"; then
        log "com_probe.exe does not import $symbol"
        exit 1
    fi
done

log "ok: the COM back end compiles and links for Windows"
