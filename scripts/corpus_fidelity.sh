#!/usr/bin/env bash
# Merges every non-empty deck of ../shared/corpus (a divider after each) and asks the shared
# fidelity tool how many merged slides look like their source.
#   scripts/corpus_fidelity.sh [keep|default] [OUTDIR]
# Needs a release build (build/release/src/merger, or MERGER_BIN=) and the tools of scripts/install_test_tools.sh.
# Prints the fidelity table; OUTDIR keeps the merged deck, its configuration, the JSON rows and
# side-by-side pictures of the ten worst pairs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-keep}
out=${2:-$root/build/fidelity-$mode}
corpus=$root/../shared/corpus
tools=$root/../shared/tools
merger=${MERGER_BIN:-$root/build/release/src/merger}

[[ -d $corpus && -x $tools/fidelity.py ]] || { echo "corpus_fidelity: no ../shared/corpus or tools" >&2; exit 2; }
[[ -x $merger ]] || { echo "corpus_fidelity: build the release preset first" >&2; exit 2; }
case $mode in keep) keep=true ;; default) keep=false ;; *) echo "usage: $0 [keep|default] [OUTDIR]" >&2; exit 2 ;; esac
mkdir -p "$out"

decks=()
concat=()
for deck in "$corpus"/*.pptx; do
    # A deck without slides has nothing to compare.
    if /usr/bin/python3 - "$deck" <<'EOF'
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
sys.exit(0 if any(n.startswith("ppt/slides/slide") and n.endswith(".xml") for n in names) else 1)
EOF
    then
        decks+=("$deck")
        concat+=("$deck" +1)
    fi
done

/usr/bin/python3 - "$out/config.json" "$keep" "${decks[@]}" <<'EOF'
import json, os, sys
path, keep, decks = sys.argv[1], sys.argv[2] == "true", sys.argv[3:]
items, order = [], 0
for deck in decks:
    items.append({"type": "presentation", "path": deck, "slides": 1, "order": order})
    items.append({"type": "divider", "dividerType": "empty", "text": os.path.basename(deck), "order": order + 1})
    order += 2
with open(path, "w") as f:
    json.dump({"items": items, "keepSourceFormatting": keep}, f, indent=1)
EOF

"$merger" merge "$out/config.json" "$out/merged.pptx" >"$out/progress.txt" 2>"$out/log.txt"
/usr/bin/python3 "$tools/pptx_check.py" "$out/merged.pptx" | tail -3
/usr/bin/python3 "$tools/fidelity.py" --merged "$out/merged.pptx" --concat "${concat[@]}" \
    --json "$out/fidelity.json" --worst 10 --worst-dir "$out/worst" | tee "$out/fidelity.txt" || true
