#!/usr/bin/env bash
# Merges each deck alone and asks the shared fidelity tool how many of its slides look as they should:
# in keep-source mode like the source slide, in the default mode like the slide's own look (the source
# with the shapes of its layout and master hidden, as ../shared/tools/own_look.py writes it).
#   scripts/deck_fidelity.sh [keep|default] OUTDIR DECK.pptx...
# Needs a release build (build/release/src/merger, or MERGER_BIN=) and the tools of
# scripts/install_test_tools.sh. Prints one line per deck and a total; OUTDIR keeps each merge, its
# fidelity rows (JSON) and pictures of its worst pairs.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-}
out=${2:-}
shift 2 || true
tools=$root/../shared/tools
merger=${MERGER_BIN:-$root/build/release/src/merger}
case $mode in keep) keep=true ;; default) keep=false ;; *) echo "usage: $0 keep|default OUTDIR DECK..." >&2; exit 2 ;; esac
[[ -n $out && $# -gt 0 ]] || { echo "usage: $0 keep|default OUTDIR DECK..." >&2; exit 2; }
[[ -x $tools/fidelity.py ]] || { echo "deck_fidelity: no ../shared/tools" >&2; exit 2; }
[[ -x $merger ]] || { echo "deck_fidelity: build the release preset first" >&2; exit 2; }
mkdir -p "$out"

total=0 same=0
for deck in "$@"; do
    name=$(basename "$deck" .pptx)
    dir=$out/$name
    mkdir -p "$dir"
    /usr/bin/python3 - "$dir/config.json" "$keep" "$deck" <<'PY'
import json, os, sys
path, keep, deck = sys.argv[1], sys.argv[2] == "true", os.path.abspath(sys.argv[3])
with open(path, "w") as f:
    json.dump({"items": [{"type": "presentation", "path": deck, "slides": 1, "order": 0}],
               "keepSourceFormatting": keep}, f)
PY
    if ! "$merger" merge "$dir/config.json" "$dir/merged.pptx" >"$dir/progress.txt" 2>"$dir/log.txt"; then
        echo "$name: merge failed ($(tail -1 "$dir/progress.txt"))"
        continue
    fi
    reference=$deck
    if [[ $mode == default ]]; then
        reference=$dir/own.pptx
        /usr/bin/python3 "$tools/own_look.py" "$deck" "$reference"
    fi
    /usr/bin/python3 "$tools/fidelity.py" --merged "$dir/merged.pptx" --concat "$reference" \
        --json "$dir/fidelity.json" --worst 3 --worst-dir "$dir/worst" >"$dir/fidelity.txt" 2>&1
    read -r n k < <(/usr/bin/python3 - "$dir/fidelity.json" <<'PY'
import json, sys
try:
    rows = json.load(open(sys.argv[1]))
except Exception:
    rows = []
print(len(rows), sum(1 for r in rows if r.get("verdict", r.get("status")) == "same"))
PY
)
    total=$((total + n)) same=$((same + k))
    echo "$name: $k of $n the same"
done
echo "total: $same of $total slides the same"
