#!/usr/bin/env bash
# Which slides of a default-mode measure fail for the reference's sake rather than the merge's.
#   scripts/reference_check.sh OUTDIR...   (folders written by scripts/deck_fidelity.sh default)
# For each deck it writes bare.pptx (scripts/bare_reference.py: the reference without the shapes of
# its layouts and masters) and prints: slides the same as the reference; slides the same as the bare
# reference; slides whose reference draws design shapes (the reference differs from the bare one);
# and the merge's figure over the other slides.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tools=$root/../shared/tools
[[ -x $tools/fidelity.py ]] || { echo "reference_check: no ../shared/tools" >&2; exit 2; }
for out in "$@"; do
    for dir in "$out"/*/; do
        dir=${dir%/}
        [[ -f $dir/merged.pptx && -f $dir/own.pptx ]] || continue
        /usr/bin/python3 "$root/scripts/bare_reference.py" "$dir/own.pptx" "$dir/bare.pptx" >/dev/null
        /usr/bin/python3 "$tools/fidelity.py" --merged "$dir/merged.pptx" --concat "$dir/bare.pptx" \
            --json "$dir/fidelity-bare.json" --worst 3 --worst-dir "$dir/worst-bare" >/dev/null 2>&1
        /usr/bin/python3 "$tools/fidelity.py" --merged "$dir/own.pptx" --concat "$dir/bare.pptx" \
            --json "$dir/reference-bare.json" >/dev/null 2>&1
        /usr/bin/python3 - "$dir" <<'PY'
import json, os, sys
d = sys.argv[1]
def rows(name):
    try:
        return json.load(open(os.path.join(d, name)))
    except Exception:
        return []
def same(r):
    return r.get("verdict", r.get("status")) == "same"
own, bare, ref = rows("fidelity.json"), rows("fidelity-bare.json"), rows("reference-bare.json")
drawn = {i for i, r in enumerate(ref) if not same(r)}
rest = [i for i in range(len(own)) if i not in drawn]
print("%s: %d of %d the same; bare reference %d of %d; reference draws design shapes on %d; without them %d of %d"
      % (os.path.basename(d), sum(map(same, own)), len(own), sum(map(same, bare)), len(bare), len(drawn),
         sum(same(own[i]) for i in rest), len(rest)))
PY
    done
done
