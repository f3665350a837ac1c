#!/usr/bin/env bash
# Builds merger.exe and the Windows test programs with Debian's mingw-w64 (x86-64, posix threads).
#
# Installs the cross compiler, the MinGW zlib and Wine when they are missing (Debian packages, as root),
# builds libxml2, libzip and libdeflate for Windows from the Debian source packages of the versions the
# Linux build uses, and GoogleTest from Debian's googletest sources, all static, into build/windows-deps (kept: a
# second run builds none of them again). Then configures and builds the CMake preset `windows`.
# The last line printed is the path of merger.exe.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps="$root/build/windows-deps"
jobs=$(nproc)
host=x86_64-w64-mingw32

log() { printf 'build_windows: %s\n' "$*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    log "needs root for: $*"
    exit 1
  fi
}

apt_updated=0
apt_update() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 update -qq
  apt_updated=1
}

# Installs those of the packages that are missing.
ensure_packages() {
  local installed missing=()
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null || true)
  for pkg in "$@"; do
    grep -qxF "$pkg install ok installed" <<<"$installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing ${missing[*]}"
  [ "$apt_updated" -eq 1 ] || apt_update
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
}

# apt-get source needs deb-src entries. When the machine has none, they are added for the archive
# entries it already uses (those of its own release), so the sources match the installed binaries.
ensure_deb_src() {
  if grep -rqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 0
  fi
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || { log "cannot tell the release of this machine"; exit 1; }
  local listing=""
  if [ -f /etc/apt/sources.list ]; then
    listing+=$(awk -v c="$codename" '$1 == "deb" {
        n = 2; if ($2 ~ /^\[/) { while (n <= NF && $n !~ /\]$/) n++; n++ }
        if ($(n + 1) ~ ("^" c "(-|$)")) { sub(/^deb/, "deb-src"); print } }' /etc/apt/sources.list)
  fi
  local sources=""
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    # deb822 stanzas of type deb whose suites are the release's own (bookworm, bookworm-security, ...).
    sources+=$(awk -v c="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
        /(^|\n)Types:[^\n]*deb([ \n]|$)/ {
          if (match($0, /(^|\n)Suites:[^\n]*/)) {
            split(substr($0, RSTART, RLENGTH), s, /[ \t\n]+/)
            for (i in s) if (s[i] ~ ("^" c "(-|$)")) { gsub(/Types:[^\n]*/, "Types: deb-src"); print; break }
          } }' "$file")
  done
  for file in /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    listing+=$'\n'$(awk -v c="$codename" '$1 == "deb" {
        n = 2; if ($2 ~ /^\[/) { while (n <= NF && $n !~ /\]$/) n++; n++ }
        if ($(n + 1) ~ ("^" c "(-|$)")) { sub(/^deb/, "deb-src"); print } }' "$file")
  done
  if [ -z "${sources//[[:space:]]/}" ] && [ -z "${listing//[[:space:]]/}" ]; then
    log "no Debian archive entry of release $codename found to derive a deb-src entry from"
    exit 1
  fi
  log "adding deb-src entries for the archive of $codename"
  [ -z "${sources//[[:space:]]/}" ] || printf '%s\n' "$sources" | as_root tee /etc/apt/sources.list.d/merger-deb-src.sources >/dev/null
  [ -z "${listing//[[:space:]]/}" ] || printf '%s\n' "$listing" | as_root tee /etc/apt/sources.list.d/merger-deb-src.list >/dev/null
  apt_update
}

# Unpacks the Debian source of the package that built `binary` (installed version) into $deps/src.
# Prints the source folder.
fetch_source() {
  local binary=$1 source version folder
  source=$(dpkg-query -W -f='${source:Package}' "$binary")
  version=$(dpkg-query -W -f='${source:Version}' "$binary")
  folder="$deps/src/$source-$version"
  if [ ! -f "$folder/.unpacked" ]; then
    ensure_deb_src
    rm -rf "$folder" "$deps/src/get-$source"
    mkdir -p "$deps/src/get-$source"
    log "fetching the source of $source $version"
    (cd "$deps/src/get-$source" && apt-get source -qq "$source=$version" >/dev/null 2>&1 ||
      { [ "$apt_updated" -eq 1 ] || apt_update; apt-get source -qq "$source=$version" >/dev/null; })
    local unpacked
    unpacked=$(find "$deps/src/get-$source" -mindepth 1 -maxdepth 1 -type d | head -n 1)
    mv "$unpacked" "$folder"
    rm -rf "$deps/src/get-$source"
    touch "$folder/.unpacked"
  fi
  printf '%s\n' "$folder"
}

toolchain="$root/cmake/mingw-w64-x86_64.cmake"
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Configures, builds and installs one CMake project for Windows into $deps, once per stamp (its
# version, its options and the toolchain file).
build_dep() {
  local name=$1 stamp=$2 source=$3
  shift 3
  stamp="$stamp-$( (cat "$toolchain"; printf '%s\n' "$@") | sha256sum | cut -c1-12)"
  if [ -f "$deps/.built-$stamp" ]; then
    log "$name: already built ($stamp)"
    return 0
  fi
  log "building $name for Windows"
  rm -rf "$deps/build/$name"
  cmake -S "$source" -B "$deps/build/$name" -G "Unix Makefiles" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMERGER_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$deps" -DBUILD_SHARED_LIBS=OFF "${launcher[@]}" "$@" >"$deps/build/$name.log" 2>&1 ||
    { tail -n 40 "$deps/build/$name.log" >&2; exit 1; }
  cmake --build "$deps/build/$name" -j"$jobs" >>"$deps/build/$name.log" 2>&1 ||
    { tail -n 40 "$deps/build/$name.log" >&2; exit 1; }
  cmake --install "$deps/build/$name" >>"$deps/build/$name.log" 2>&1 ||
    { tail -n 40 "$deps/build/$name.log" >&2; exit 1; }
  touch "$deps/.built-$stamp"
}

# --- tools and host packages (the host -dev packages fix the versions built for Windows)
ensure_packages cmake make pkg-config dpkg-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  libz-mingw-w64-dev wine64 libxml2-dev libzip-dev libdeflate-dev googletest nlohmann-json3-dev libcli11-dev
command -v "$host-g++-posix" >/dev/null || { log "$host-g++-posix missing after install"; exit 1; }
mkdir -p "$deps/src" "$deps/build" "$deps/include" "$deps/share/cmake"

# --- header-only libraries: the host's headers, seen through the prefix so that no other host header
# (glibc's) can shadow MinGW's.
for dir in nlohmann CLI; do
  ln -sfn "/usr/include/$dir" "$deps/include/$dir"
done
for package in nlohmann_json CLI11; do
  rm -rf "$deps/share/cmake/$package"
  cp -r "/usr/share/cmake/$package" "$deps/share/cmake/$package"
done

# --- libxml2: the parser alone (no iconv, zlib, network or Python), as the project uses it
xml_src=$(fetch_source libxml2-dev)
build_dep libxml2 "libxml2-$(basename "$xml_src")" "$xml_src" \
  -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF \
  -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_TESTS=OFF \
  -DLIBXML2_WITH_PROGRAMS=OFF -DLIBXML2_WITH_MODULES=OFF

# --- libzip on MinGW's zlib, without crypto back ends or tools
zip_src=$(fetch_source libzip-dev)
build_dep libzip "libzip-$(basename "$zip_src")" "$zip_src" \
  -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF \
  -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  -DZLIB_INCLUDE_DIR="/usr/$host/include" -DZLIB_LIBRARY="/usr/$host/lib/libz.a"

# --- libdeflate, the static library alone, with its own Makefile (this version has no CMake project);
# built in a copy of the source so that the unpacked tree stays clean
deflate_src=$(fetch_source libdeflate-dev)
deflate_stamp="libdeflate-$(basename "$deflate_src")-$(sha256sum <"$toolchain" | cut -c1-12)"
if [ -f "$deps/.built-$deflate_stamp" ]; then
  log "libdeflate: already built ($deflate_stamp)"
else
  log "building libdeflate for Windows"
  rm -rf "$deps/build/libdeflate"
  cp -r "$deflate_src" "$deps/build/libdeflate"
  make -C "$deps/build/libdeflate" -j"$jobs" CC="$host-gcc-posix" AR="$host-ar" libdeflatestatic.lib \
    >"$deps/build/libdeflate.log" 2>&1 || { tail -n 40 "$deps/build/libdeflate.log" >&2; exit 1; }
  mkdir -p "$deps/lib"
  cp "$deps/build/libdeflate/libdeflatestatic.lib" "$deps/lib/libdeflate.a"
  cp "$deps/build/libdeflate/libdeflate.h" "$deps/include/libdeflate.h"
  touch "$deps/.built-$deflate_stamp"
fi

# --- GoogleTest from the sources Debian ships with it
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
build_dep googletest "googletest-$gtest_version" /usr/src/googletest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF

# --- the program and its tests
log "building the preset windows"
cmake --preset windows -DMERGER_WINDOWS_DEPS="$deps" "${launcher[@]}" >"$deps/configure.log" 2>&1 ||
  { cat "$deps/configure.log" >&2; exit 1; }
cmake --build --preset windows -j"$jobs" >&2

exe="$root/build/windows/src/merger.exe"
# No DLL beyond those of Windows itself.
imports=$("$host-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $imports; do
  case $dll in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ole32.dll | oleaut32.dll | ws2_32.dll) ;;
    *) log "merger.exe needs $dll, which Windows does not ship"; exit 1 ;;
  esac
done
log "merger.exe imports only: $(tr '\n' ' ' <<<"$imports")"
# The PowerPoint engine really calls into COM: were the back end compiled out, these would be missing.
# (The listing is kept in a variable: grep -q on a pipe would stop objdump early and trip pipefail.)
listing=$("$host-objdump" -p "$exe")
for symbol in CoInitializeEx CLSIDFromProgID CoCreateInstance SysAllocStringLen VariantClear; do
  grep -q "[[:space:]]$symbol\$" <<<"$listing" || { log "merger.exe does not import $symbol"; exit 1; }
done
printf '%s\n' "$exe"
