#!/usr/bin/env bash
# Everything the project checks, from a fresh Debian 12 machine: installs what is missing, builds the
# release preset and runs every test, then the sanitizer build, the Windows cross-build and a short
# fuzzing run. Stops at the first step that fails.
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

if [[ -f scripts/check_windows_build.sh ]]; then
  step "Windows automation back end, cross-compiled"
  bash scripts/check_windows_build.sh
fi

if [[ -f scripts/fuzz.sh ]]; then
  step "Fuzzing (${FUZZ_SECONDS:-60} s per target)"
  bash scripts/fuzz.sh
fi

step "All checks passed"
