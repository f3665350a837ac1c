#!/usr/bin/env bash
# Builds the "asan" preset (build/asan: AddressSanitizer and UndefinedBehaviorSanitizer, MERGER_SANITIZE=ON)
# and runs the whole test suite in it, with LeakSanitizer on and any undefined behaviour fatal.
# The hostile-input tests run there without their address-space cap (the sanitizer's shadow memory
# needs terabytes of address space) but keep their time limit.
#
#   SANITIZE_JOBS  parallel build and test jobs (default 2)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${SANITIZE_JOBS:-2}
cd "$root"

cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=${LSAN_OPTIONS:-}
# LibreOffice is not asked again: it would render the bytes the release run's tests rendered already
# (about five minutes of this run).
export MERGER_TEST_NO_LIBREOFFICE=${MERGER_TEST_NO_LIBREOFFICE-"the release run renders the same outputs"}

start=$(date +%s)
ctest --preset asan -j "$jobs"
echo "sanitized test run: $(( $(date +%s) - start )) s"
