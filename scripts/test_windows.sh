#!/usr/bin/env bash
# Runs the Windows build's test programs under Wine (Debian's wine64), in a fresh Wine prefix inside
# the build folder. Expects scripts/build_windows.sh to have run. Tests that cannot be staged under
# Wine skip with their reason, listed at the end. Exits non-zero when a test fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build/windows"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine=$(command -v wine64 || true)
[ -n "$wine" ] || { echo "test_windows: wine64 is not installed (scripts/build_windows.sh installs it)" >&2; exit 1; }

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
# Wine turns Windows file names into the host's in the host's character set: without a UTF-8 locale
# (a login shell on a fresh machine has none set) no name with Polish letters can be created.
export LC_ALL=C.UTF-8
# No desktop integration, no prompts for Mono or Gecko: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
rm -rf "$WINEPREFIX"
log() { printf 'test_windows: %s\n' "$*"; }

started=$SECONDS
"$wine" wineboot --init >/dev/null 2>&1 || true
log "Wine $("$wine" --version 2>/dev/null || true), prefix ready in $((SECONDS - started)) s"

version=$("$wine" "$build/src/merger.exe" --version 2>/dev/null | tr -d '\r')
log "merger.exe --version: $version"
[ -n "$version" ] || { log "merger.exe did not run"; exit 1; }

status=0
report="$build/wine-tests"
rm -rf "$report"
mkdir -p "$report"
# Runs one test program (or one shard of it) into $report/NAME.log; the exit status tells.
run_tests() {
  local program=$1 name=$2
  "$wine" "$build/tests/$program.exe" >"$report/$name.log" 2>"$report/$name.err"
}
summary() { tr -d '\r' <"$report/$1.log" | grep -E '^\[==========\] .* ran|^\[  (PASSED|SKIPPED|FAILED)  ?\] [0-9]' | tr '\n' ' '; }

for program in ooxml_tests core_tests; do
  t=$SECONDS
  if run_tests "$program" "$program"; then result=passed; else result=FAILED; status=1; fi
  log "$program.exe: $result in $((SECONDS - t)) s: $(summary "$program")"
done
# The command-line tests mostly wait for Wine to start processes: two shards side by side.
t=$SECONDS
pids=()
for shard in 0 1; do
  GTEST_TOTAL_SHARDS=2 GTEST_SHARD_INDEX=$shard run_tests cli_tests "cli_tests-$shard" &
  pids+=($!)
done
for shard in 0 1; do
  if wait "${pids[$shard]}"; then result=passed; else result=FAILED; status=1; fi
  log "cli_tests.exe shard $((shard + 1))/2: $result: $(summary "cli_tests-$shard")"
done
log "cli_tests.exe: $((SECONDS - t)) s"

log "skipped under Wine, with their reasons:"
for result in "$report"/*.log; do
  tr -d '\r' <"$result" | awk '
    /^\[ RUN      \] / { test = $4 }
    / Skipped$/ { getline reason; print "  " test ": " reason }'
done
if [ $status -ne 0 ]; then
  for result in "$report"/*.log; do
    tr -d '\r' <"$result" | grep -E '^\[  FAILED  \] ' | sed 's/^/  /' || true
  done
  log "failures: details in $report/*.log"
fi
log "done in $((SECONDS - started)) s"
exit $status
