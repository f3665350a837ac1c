#!/usr/bin/env bash
# Fuzzes the package reader and the file-level merge (both modes) with libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer). Builds the targets in the `asan` preset's folder (the build the sanitizer
# run of the tests uses: scripts/sanitize.sh leaves nothing more to build), writes the seed decks,
# replays the kept crash inputs of fuzz/regressions/<target>/, then runs each target for FUZZ_SECONDS.
# Prints each target's executions and any crash; exits non-zero when something crashed.
#
#   FUZZ_SECONDS   seconds per target (default 60)
#   FUZZ_BUILD_DIR a build folder of its own, configured with clang and without the tests
#                  (default: the asan preset's build/asan)
#   FUZZ_TARGETS   targets to run (default "open_validate merge")
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/asan}
seconds=${FUZZ_SECONDS:-60}
targets=${FUZZ_TARGETS:-open_validate merge}
jobs=${FUZZ_BUILD_JOBS:-2}

if [ -n "${FUZZ_BUILD_DIR:-}" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMERGER_FUZZ=ON -DMERGER_BUILD_TESTS=OFF >/dev/null
else
  (cd "$root" && cmake --preset asan >/dev/null)
fi
cmake --build "$build" -j "$jobs" --target fuzz_make_seeds $(for t in $targets; do printf 'fuzz_%s ' "$t"; done) >/dev/null

work=$build/run
seeds=$work/seeds
rm -rf "$seeds"
# Real decks join the generated seeds when the shared corpus is there (never copied into the repository).
real=$root/../shared/corpus
if [ -d "$real" ]; then "$build/fuzz/fuzz_make_seeds" "$seeds" "$real"; else "$build/fuzz/fuzz_make_seeds" "$seeds"; fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

failed=0
for target in $targets; do
  binary=$build/fuzz/fuzz_$target
  corpus=$work/corpus/$target
  crashes=$work/crashes/$target
  log=$work/$target.log
  mkdir -p "$corpus" "$crashes"

  # Crash inputs found before must stay harmless.
  regressions=("$root/fuzz/regressions/$target"/*)
  if [ -e "${regressions[0]}" ]; then
    if ! "$binary" "${regressions[@]}" >"$work/$target.replay.log" 2>&1; then
      echo "$target: a kept crash input crashes again (see $work/$target.replay.log)"
      failed=1
      continue
    fi
    echo "$target: ${#regressions[@]} kept crash inputs replayed"
  fi

  status=0
  "$binary" "$corpus" "$seeds" -dict="$root/fuzz/ooxml.dict" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout=10 -max_len=65536 -artifact_prefix="$crashes/" -print_final_stats=1 \
    >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  echo "$target: ${runs:-?} executions in ${seconds} s, ${coverage:-cov: ?}, corpus $(ls "$corpus" | wc -l) inputs"
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "$target: CRASH (exit $status); inputs kept in $crashes:"
    ls -1 "$crashes"
    grep -m1 -A25 -E '^==[0-9]+==ERROR|runtime error|deadly signal|uncaught exception|out-of-memory|timeout' "$log" || tail -40 "$log"
  fi
done
exit $failed
