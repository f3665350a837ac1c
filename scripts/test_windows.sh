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
mkdir -p "$report"
for program in ooxml_tests core_tests cli_tests; do
  t=$SECONDS
  if "$wine" "$build/tests/$program.exe" >"$report/$program.log" 2>"$report/$program.err"; then
    result=passed
  else
    result=FAILED
    status=1
  fi
  summary=$(tr -d '\r' <"$report/$program.log" | grep -E '^\[==========\] .* ran|^\[  (PASSED|SKIPPED|FAILED)  ?\] [0-9]' | tr '\n' ' ')
  log "$program.exe: $result in $((SECONDS - t)) s: $summary"
done

log "skipped under Wine, with their reasons:"
for program in ooxml_tests core_tests cli_tests; do
  tr -d '\r' <"$report/$program.log" | awk '
    /^\[ RUN      \] / { test = $4 }
    / Skipped$/ { getline reason; print "  " test ": " reason }'
done
if [ $status -ne 0 ]; then
  for program in ooxml_tests core_tests cli_tests; do
    tr -d '\r' <"$report/$program.log" | grep -E '^\[  FAILED  \] ' | sed 's/^/  /' || true
  done
  log "failures: details in $report/*.log"
fi
log "done in $((SECONDS - started)) s"
exit $status
