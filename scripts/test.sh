#!/usr/bin/env bash
# Everything the project checks, from a fresh Debian 12 machine: installs what is missing, builds the
# release preset and runs every test, then the sanitizer build, the Windows cross-build with its tests
# under Wine and a short fuzzing run. Stops at the first step that fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

step() { printf '\n==> %s\n' "$*"; }

step "Build packages"
bash scripts/install_deps.sh
step "Test tools (LibreOffice, poppler)"
bash scripts/install_test_tools.sh

step "Configure and build (preset release)"
cmake --preset release
cmake --build --preset release -j"$(nproc)"

step "Tests (preset release)"
ctest --preset release -j"$(nproc)"

if [[ -f scripts/sanitize.sh ]]; then
  step "Tests under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer"
  bash scripts/sanitize.sh
fi

step "Windows build (mingw-w64) and its tests under Wine"
windows_start=$SECONDS
bash scripts/build_windows.sh
windows_built=$SECONDS
bash scripts/test_windows.sh
echo "Windows part: build $((windows_built - windows_start)) s, tests under Wine $((SECONDS - windows_built)) s"

if [[ -f scripts/fuzz.sh ]]; then
  step "Fuzzing (${FUZZ_SECONDS:-60} s per target)"
  bash scripts/fuzz.sh
fi

step "All checks passed"
