#!/usr/bin/env bash
# Merge speed and memory, side by side with the cost of moving the same bytes.
#
#   bench/run.sh [--runs N] [--regenerate] [--validate-inputs] [--keep-source] [CASE...]
#
# --keep-source measures the merge keeping each slide's source formatting (layouts, masters and
# themes carried, each distinct design stored once) against the same targets.
#
# CASEs: small typical heavy heavy-quarter scale500 scale5000 (default: all). Builds the Release
# binary and the workload generator in build/bench-h, writes the workloads under bench/out/ when
# missing, then for each case measures `merger merge` (median of N runs: wall time and peak
# resident memory by /usr/bin/time) and the baselines on the same inputs: cat of all decks into
# one file, and Info-ZIP repacks of their extracted parts (zip -0, zip -6). Results go to stdout
# and to bench/out/results.md.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BENCH_BUILD:-$ROOT/build/bench-h}
WORK=$ROOT/bench/out
OUT=$WORK/out
RUNS=3
REGENERATE=0
VALIDATE=0
KEEP=0
CASES=()
while [ $# -gt 0 ]; do
    case "$1" in
        --runs) RUNS=$2; shift 2 ;;
        --regenerate) REGENERATE=1; shift ;;
        --validate-inputs) VALIDATE=1; shift ;;
        --keep-source) KEEP=1; shift ;;
        -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
        *) CASES+=("$1"); shift ;;
    esac
done
[ ${#CASES[@]} -gt 0 ] || CASES=(small typical heavy heavy-quarter scale500 scale5000)
CHECKER=${PPTX_CHECK:-$ROOT/../shared/tools/pptx_check.py}
INSPECT="python3 $ROOT/bench/inspect.py"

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
MERGER=$BUILD/src/merger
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
declare -A TIME PEAK SLIDES CAT ZIP0 ZIP6

for c in "${CASES[@]}"; do
    w=$(workload_of "$c")
    config=$(config_of "$c")
    mapfile -t decks < <($INSPECT inputs "$config")
    dividers_config=${config%.json}.dividers.json
    if [ $KEEP = 1 ]; then
        # The same queue with keepSourceFormatting at the top level, beside the original.
        keep_config=${config%.json}.keep.json
        python3 -c 'import json, sys; c = json.load(open(sys.argv[1])); c["keepSourceFormatting"] = True; json.dump(c, open(sys.argv[2], "w"))' \
            "$config" "$keep_config"
        config=$keep_config
    fi
    echo "== $c: ${#decks[@]} decks" >&2
    in_bytes=$(stat -c %s "${decks[@]}" | awk '{ s += $1 } END { print s }')
    cat "${decks[@]}" >/dev/null  # every run, the merge's and the baselines', reads from the page cache

    # The merge.
    res=$(timed merge "$MERGER" merge "$config" "$OUT/merged.pptx"); read -r t m <<< "$res"
    out_bytes=$(size_of "$OUT/merged.pptx")
    slides=$(unzip -Z1 "$OUT/merged.pptx" | grep -c '^ppt/slides/slide[0-9]*\.xml$')
    TIME[$c]=$t; PEAK[$c]=$m; SLIDES[$c]=$slides

    # What the merged file may add to its inputs: the template and the divider slides.
    "$MERGER" merge "$dividers_config" "$OUT/dividers.pptx" >/dev/null 2>&1
    allowance=$(size_of "$OUT/dividers.pptx")
    limit=$((in_bytes + allowance))
    if [ "$out_bytes" -le "$limit" ]; then verdict=met; else verdict=MISSED; fi
    echo "$c: output $out_bytes B <= inputs $in_bytes B + template and dividers $allowance B: $verdict" >> "$RESULTS.checks"

    read -r distinct written dups < <($INSPECT media "$OUT/merged.pptx" "${decks[@]}")
    if [ "$dups" = 0 ] && [ "$distinct" = "$written" ]; then verdict=met; else verdict=MISSED; fi
    echo "$c: media entries in output $written, distinct media in inputs $distinct, duplicates $dups: $verdict" >> "$RESULTS.checks"

    case "$c" in
        small|typical|scale500)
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
has small && target "small: ${TIME[small]} s <= 2 x zip -6 (${ZIP6[small]} s)" "${TIME[small]} <= 2 * ${ZIP6[small]}"
if has scale500 && has scale5000; then
    per500=$(awk -v t="${TIME[scale500]}" -v n="${SLIDES[scale500]}" 'BEGIN { printf "%.3f", 1000 * t / n }')
    per5000=$(awk -v t="${TIME[scale5000]}" -v n="${SLIDES[scale5000]}" 'BEGIN { printf "%.3f", 1000 * t / n }')
    target "scale: $per5000 ms/slide at ${SLIDES[scale5000]} slides <= 1.5 x $per500 ms/slide at ${SLIDES[scale500]}" "$per5000 <= 1.5 * $per500"
fi

{
    echo "# Benchmark results ($(date -u '+%Y-%m-%d %H:%M UTC'), median of $RUNS runs, $(nproc) cores)"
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
