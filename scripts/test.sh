#!/usr/bin/env bash
# Everything the project checks, from a fresh Debian 12 machine: installs what is missing, builds the
# release preset and runs every test, then the sanitizer build, the Windows cross-build with its tests
# under Wine and a short fuzzing run. Stops at the first step that fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# Each step's time is printed when it ends, and all of them once more at the end (or where a step
# failed). Beside the wall-clock time, the processor time of the step's programs: on a machine that
# other work shares, the wall-clock time says little, and processor time / cores is what the step
# needs of an idle one.
timings=()
current=""
current_start=$SECONDS
current_cpu=0
ticks=$(getconf CLK_TCK)
cpu_seconds() { awk -v t="$ticks" '{ printf "%d", ($16 + $17) / t }' "/proc/$$/stat"; }
minutes() { printf '%d min %02d s' $(($1 / 60)) $(($1 % 60)); }
end_step() {
  [ -n "$current" ] || return 0
  local took=$((SECONDS - current_start)) cpu=$(($(cpu_seconds) - current_cpu)) line
  line="$(minutes $took) (processor $(minutes $cpu))  $current"
  timings+=("$line")
  printf '==> %s\n' "$line"
  current=""
}
step() {
  end_step
  current=$*
  current_start=$SECONDS
  current_cpu=$(cpu_seconds)
  printf '\n==> %s\n' "$*"
}
summary() {
  local status=$?
  end_step
  [ ${#timings[@]} -gt 0 ] || return 0
  printf '\nTime per step (wall clock, then processor time of all cores):\n'
  printf '  %s\n' "${timings[@]}"
  printf '  %s (processor %s)  in all%s\n' "$(minutes $SECONDS)" "$(minutes "$(cpu_seconds)")" \
    "$([ $status -eq 0 ] || echo ', stopped by a failure')"
}
trap summary EXIT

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

end_step
printf '\n==> All checks passed\n'
