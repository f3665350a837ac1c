#!/usr/bin/env bash
# Merge speed and memory, side by side with the cost of moving the same bytes.
#
#   bench/run.sh [--runs N] [--regenerate] [--validate-inputs] [--keep-source] [CASE...]
#
# --keep-source (or KEEP_SOURCE=1) measures the merge keeping each slide's source formatting
# (layouts, masters and themes carried, each distinct design stored once) against the same targets.
#
# CASEs: small small-real small-generated typical heavy heavy-quarter scale500 scale5000 (default: all). Builds the Release
# binary and the workload generator in build/bench-h, writes the workloads under bench/out/ when
# missing, then for each case measures `merger merge` (median of N runs: wall time and peak
# resident memory by /usr/bin/time) and the baselines on the same inputs: cat of all decks into
# one file, and Info-ZIP repacks of their extracted parts (zip -0, zip -6). Results go to stdout
# and to bench/out/results.md.
#
# KEEP_SOURCE=1 merges with "keepSourceFormatting": true in every configuration (slides keep their
# own layouts, masters and themes). MERGER_BIN=PATH measures another build of the program (say, the
# tree before a change) against the same workloads and baselines.
#
# The small decks are also merged by pptx-automizer (npm), timed as a peer, when it is installed under
# PEER_MODULES (default bench/out/peer/node_modules: `npm install --prefix bench/out/peer pptx-automizer`);
# skipped otherwise.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BENCH_BUILD:-$ROOT/build/bench-h}
WORK=$ROOT/bench/out
OUT=$WORK/out
RUNS=3
REGENERATE=0
VALIDATE=0
CASES=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) RUNS=$2; shift 2 ;;
        --regenerate) REGENERATE=1; shift ;;
        --validate-inputs) VALIDATE=1; shift ;;
        --keep-source) KEEP_FLAG=1; shift ;;
        -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
        *) CASES+=("$1"); shift ;;
    esac
done
[ ${#CASES[@]} -gt 0 ] || CASES=(small small-real small-generated typical heavy heavy-quarter scale500 scale5000)
CHECKER=${PPTX_CHECK:-$ROOT/../shared/tools/pptx_check.py}
INSPECT="python3 $ROOT/bench/inspect.py"
PEER_MODULES=${PEER_MODULES:-$WORK/peer/node_modules}

# --- tools -----------------------------------------------------------------------------------
missing=()
[ -x /usr/bin/time ] || missing+=(time)
command -v zip >/dev/null || missing+=(zip)
command -v unzip >/dev/null || missing+=(unzip)
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing ${missing[*]}" >&2
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# --- build -----------------------------------------------------------------------------------
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DMERGER_BUILD_TESTS=OFF -DMERGER_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" --target merger bench_gen -j2 >/dev/null
MERGER=${MERGER_BIN:-$BUILD/src/merger}
KEEP_SOURCE=${KEEP_SOURCE:-${KEEP_FLAG:-0}}
GEN=$BUILD/bench/bench_gen

# --- workloads -------------------------------------------------------------------------------
# A workload is regenerated when missing or when the generator changed since it was written.
GEN_SUM=$(sha256sum "$ROOT/bench/gen_workloads.cpp" | cut -c1-16)
workload_of() { case "$1" in scale500|scale5000) echo scale ;; *) echo "$1" ;; esac; }
config_of() {
    case "$1" in
        scale500) echo "$WORK/scale/merge500.json" ;;
        scale5000) echo "$WORK/scale/merge5000.json" ;;
        *) echo "$WORK/$1/merge.json" ;;
    esac
}
# The configuration a case merges with: as written, or with keepSourceFormatting set.
merge_config_of() {
    local config; config=$(config_of "$1")
    [ "$KEEP_SOURCE" = 1 ] || { echo "$config"; return; }
    local keep=$OUT/keep-$(basename "$(dirname "$config")")-$(basename "$config")
    python3 -c 'import json, sys; c = json.load(open(sys.argv[1])); c["keepSourceFormatting"] = True; json.dump(c, open(sys.argv[2], "w"))' \
        "$config" "$keep"
    echo "$keep"
}
for c in "${CASES[@]}"; do
    w=$(workload_of "$c")
    stamp=$WORK/$w/.generated
    if [ $REGENERATE = 1 ] || [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$GEN_SUM" ]; then
        "$GEN" "$WORK" "$w"
        rm -rf "$WORK/extracted/$w"
        echo "$GEN_SUM" > "$stamp"
    fi
done

if [ $VALIDATE = 1 ]; then
    for c in "${CASES[@]}"; do
        w=$(workload_of "$c")
        deck=$WORK/$w/deck001.pptx
        python3 "$CHECKER" "$deck" >/dev/null && echo "pptx_check ok: $deck" || echo "pptx_check FAILED: $deck"
        mkdir -p "$OUT/pdf"
        timeout 600 soffice --headless --convert-to pdf --outdir "$OUT/pdf" "$deck" >/dev/null 2>&1 &&
            [ -s "$OUT/pdf/deck001.pdf" ] && echo "soffice ok: $deck" || echo "soffice FAILED: $deck"
        rm -rf "$OUT/pdf"
    done
fi

# --- measuring -------------------------------------------------------------------------------
mkdir -p "$OUT"
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# timed LABEL CMD...: runs CMD $RUNS times, prints "median_seconds median_peak_kb".
timed() {
    local label=$1; shift
    local times=() mems=()
    for ((i = 0; i < RUNS; i++)); do
        /usr/bin/time -f "%e %M" -o "$OUT/time.txt" "$@" >"$OUT/$label.log" 2>&1 ||
            { echo "$label failed:" >&2; tail -5 "$OUT/$label.log" >&2; exit 1; }
        read -r t m < <(tail -1 "$OUT/time.txt")
        times+=("$t"); mems+=("$m")
    done
    echo "$(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${mems[@]}" | median)"
}

size_of() { stat -c %s "$1"; }
mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b <= 0) print "-"; else printf "%.2f", a / b }'; }

RESULTS=$WORK/results.md
{
    echo "| case | slides | inputs MB | output MB | merge s | peak MB | cat s | zip -0 s | zip -6 s | x cat | x zip-0 | x zip-6 |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
} > "$RESULTS.table"
: > "$RESULTS.checks"
declare -A TIME PEAK SLIDES CAT ZIP0 ZIP6 PEER PEER_PEAK

for c in "${CASES[@]}"; do
    w=$(workload_of "$c")
    config=$(merge_config_of "$c")
    mapfile -t decks < <($INSPECT inputs "$config")
    echo "== $c: ${#decks[@]} decks" >&2
    in_bytes=$(stat -c %s "${decks[@]}" | awk '{ s += $1 } END { print s }')
    cat "${decks[@]}" >/dev/null  # every run, the merge's and the baselines', reads from the page cache

    # The merge.
    res=$(timed merge "$MERGER" merge "$config" "$OUT/merged.pptx"); read -r t m <<< "$res"
    out_bytes=$(size_of "$OUT/merged.pptx")
    slides=$(unzip -Z1 "$OUT/merged.pptx" | grep -c '^ppt/slides/slide[0-9]*\.xml$')
    TIME[$c]=$t; PEAK[$c]=$m; SLIDES[$c]=$slides

    # What the merged file may add to its inputs: the template and the divider slides.
    dividers_config=$(config_of "$c"); dividers_config=${dividers_config%.json}.dividers.json
    "$MERGER" merge "$dividers_config" "$OUT/dividers.pptx" >/dev/null 2>&1
    allowance=$(size_of "$OUT/dividers.pptx")
    limit=$((in_bytes + allowance))
    if [ "$out_bytes" -le "$limit" ]; then verdict=met; else verdict=MISSED; fi
    echo "$c: output $out_bytes B <= inputs $in_bytes B + template and dividers $allowance B: $verdict" >> "$RESULTS.checks"

    read -r distinct written dups < <($INSPECT media "$OUT/merged.pptx" "${decks[@]}")
    if [ "$dups" = 0 ] && [ "$distinct" = "$written" ]; then verdict=met; else verdict=MISSED; fi
    echo "$c: media entries in output $written, distinct media in inputs $distinct, duplicates $dups: $verdict" >> "$RESULTS.checks"

    case "$c" in
        small|small-real|small-generated|typical|scale500)
            errors=$(python3 "$CHECKER" "$OUT/merged.pptx" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["errors"]))' || true)
            if [ "$errors" = 0 ]; then verdict=met; else verdict=MISSED; fi
            echo "$c: pptx_check errors in output: $errors: $verdict" >> "$RESULTS.checks" ;;
    esac
    rm -f "$OUT/merged.pptx" "$OUT/dividers.pptx"

    # The floor: read every input once, write them once.
    res=$(timed cat sh -c 'out=$1; shift; cat "$@" > "$out"' cat "$OUT/cat.bin" "${decks[@]}"); read -r tc _ <<< "$res"
    rm -f "$OUT/cat.bin"

    # Info-ZIP repacking the same parts: extracted once (not timed), packed into one archive.
    ex=$WORK/extracted/$w
    names=()
    for d in "${decks[@]}"; do
        n=$(basename "$d" .pptx)
        names+=("$n")
        [ -d "$ex/$n" ] || { mkdir -p "$ex/$n" && unzip -q -o "$d" -d "$ex/$n"; }
    done
    repack='dir=$1 out=$2 level=$3; shift 3; cd "$dir" && rm -f "$out" && exec zip "$level" -r -q "$out" "$@"'
    res=$(timed zip0 sh -c "$repack" repack "$ex" "$OUT/repack.zip" -0 "${names[@]}"); read -r t0 _ <<< "$res"
    res=$(timed zip6 sh -c "$repack" repack "$ex" "$OUT/repack.zip" -6 "${names[@]}"); read -r t6 _ <<< "$res"
    rm -f "$OUT/repack.zip"
    CAT[$c]=$tc; ZIP0[$c]=$t0; ZIP6[$c]=$t6

    # The peer, on the small decks, when installed.
    case "$c" in
        small|small-real|small-generated)
            if [ -d "$PEER_MODULES/pptx-automizer" ] && command -v node >/dev/null; then
                res=$(timed peer node "$ROOT/bench/peer_automizer.js" "$PEER_MODULES" "$config" "$OUT/peer.pptx"); read -r tp mp <<< "$res"
                PEER[$c]=$tp; PEER_PEAK[$c]=$mp
                echo "$c: pptx-automizer $tp s, peak $(awk -v k="$mp" 'BEGIN { printf "%.1f", k / 1024 }') MB (no dividers); the merge is $(ratio "$tp" "$t")x faster" >> "$RESULTS.checks"
                rm -f "$OUT/peer.pptx"
            fi ;;
    esac

    echo "| $c | $slides | $(mb "$in_bytes") | $(mb "$out_bytes") | $t | $(awk -v k="$m" 'BEGIN { printf "%.1f", k / 1024 }') | $tc | $t0 | $t6 | $(ratio "$t" "$tc") | $(ratio "$t" "$t0") | $(ratio "$t" "$t6") |" >> "$RESULTS.table"
done

# --- targets ---------------------------------------------------------------------------------
: > "$RESULTS.targets"
target() {  # target TEXT CONDITION(awk expression, 1 = met)
    local v; v=$(awk "BEGIN { print ($2) ? \"met\" : \"MISSED\" }")
    echo "$1: $v" >> "$RESULTS.targets"
}
has() { [ -n "${TIME[$1]:-}" ]; }
if has heavy; then
    target "heavy: peak memory $(awk -v k="${PEAK[heavy]}" 'BEGIN { printf "%.1f", k / 1024 }') MB <= 64 MB" "${PEAK[heavy]} <= 65536"
    target "heavy: wall time ${TIME[heavy]} s <= 3 x cat (${CAT[heavy]} s)" "${TIME[heavy]} <= 3 * ${CAT[heavy]}"
fi
if has heavy && has heavy-quarter; then
    target "heavy: peak memory not growing with media size (4x media: ${PEAK[heavy-quarter]} kB -> ${PEAK[heavy]} kB, within 8 MB)" \
        "${PEAK[heavy]} - ${PEAK[heavy-quarter]} <= 8192"
fi
has typical && target "typical: ${TIME[typical]} s <= 2 x zip -0 (${ZIP0[typical]} s)" "${TIME[typical]} <= 2 * ${ZIP0[typical]}"
for c in small small-real small-generated; do
    has $c && target "$c: ${TIME[$c]} s <= 2 x zip -6 (${ZIP6[$c]} s)" "${TIME[$c]} <= 2 * ${ZIP6[$c]}"
done
if has small-generated && [ -n "${PEER[small-generated]:-}" ]; then
    target "small-generated: ${TIME[small-generated]} s at least 10x faster than pptx-automizer (${PEER[small-generated]} s)" \
        "10 * ${TIME[small-generated]} <= ${PEER[small-generated]}"
fi
if has scale500 && has scale5000; then
    per500=$(awk -v t="${TIME[scale500]}" -v n="${SLIDES[scale500]}" 'BEGIN { printf "%.3f", 1000 * t / n }')
    per5000=$(awk -v t="${TIME[scale5000]}" -v n="${SLIDES[scale5000]}" 'BEGIN { printf "%.3f", 1000 * t / n }')
    target "scale: $per5000 ms/slide at ${SLIDES[scale5000]} slides <= 1.1 x $per500 ms/slide at ${SLIDES[scale500]}" "$per5000 <= 1.1 * $per500"
    target "scale: peak memory $(awk -v k="${PEAK[scale5000]}" 'BEGIN { printf "%.1f", k / 1024 }') MB at ${SLIDES[scale5000]} slides <= 32 MB" "${PEAK[scale5000]} <= 32768"
    target "scale: peak memory $(awk -v k="${PEAK[scale5000]}" 'BEGIN { printf "%.1f", k / 1024 }') MB at ${SLIDES[scale5000]} slides <= 1.2 x $(awk -v k="${PEAK[scale500]}" 'BEGIN { printf "%.1f", k / 1024 }') MB at ${SLIDES[scale500]}" \
        "${PEAK[scale5000]} <= 1.2 * ${PEAK[scale500]}"
fi

{
    echo "# Benchmark results ($(date -u '+%Y-%m-%d %H:%M UTC'), median of $RUNS runs, $(nproc) cores$([ "$KEEP_SOURCE" = 1 ] && echo ", keepSourceFormatting"))"
    echo
    cat "$RESULTS.table"
    echo
    echo "Targets:"
    sed 's/^/- /' "$RESULTS.targets"
    echo
    echo "Output checks:"
    sed 's/^/- /' "$RESULTS.checks"
} > "$RESULTS"
rm -f "$RESULTS.table" "$RESULTS.targets" "$RESULTS.checks" "$OUT/time.txt"
cat "$RESULTS"
