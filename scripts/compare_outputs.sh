#!/usr/bin/env bash
# Merges the shared corpus with two builds of merger and checks that they write the same thing:
#
#   scripts/compare_outputs.sh BASE_BIN NEW_BIN [CORPUS_DIR]
#
# Every deck of the corpus (../shared/corpus by default) is merged alone, and all of them in one
# merge with a colour divider and a picture divider between decks and "sections": true; each merge
# once with "keepSourceFormatting": false and once with true. For each merge the exit status and
# standard output of the two programs must agree and, when an output was written, the two packages
# must hold the same entries in the same order with the same bytes (the ZIP container itself may
# differ). Prints one line per merge; exits 1 on any difference.
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 BASE_BIN NEW_BIN [CORPUS_DIR]" >&2
  exit 2
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
base_bin=$(realpath "$1")
new_bin=$(realpath "$2")
corpus=$(realpath "${3:-$root/../shared/corpus}")
picture="$root/examples/divider.png"
for f in "$base_bin" "$new_bin"; do [[ -x $f ]] || { echo "not a program: $f" >&2; exit 2; }; done
[[ -d $corpus ]] || { echo "no corpus at $corpus" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t decks < <(find -L "$corpus" -maxdepth 1 -type f -name '*.pptx' | LC_ALL=C sort)
[[ ${#decks[@]} -gt 0 ]] || { echo "no .pptx in $corpus" >&2; exit 2; }

json_string() {  # a JSON string literal for $1 (paths of the corpus and this checkout)
  local s=${1//\\/\\\\}
  s=${s//\"/\\\"}
  printf '"%s"' "$s"
}

slides_of() {  # the slide count `info` reports, 0 when it reports none
  local n
  n=$("$base_bin" info "$1" 2>/dev/null | sed -n 's/.*"slides": *\([0-9][0-9]*\).*/\1/p')
  echo "${n:-0}"
}

presentation_item() {  # path order
  printf '{"type": "presentation", "path": %s, "slides": %s, "order": %s}' \
    "$(json_string "$1")" "$(slides_of "$1")" "$2"
}

# Writes the configuration of one merge: $1 file, $2 keepSourceFormatting, $3 sections, the decks after.
write_config() {
  local file=$1 keep=$2 sections=$3 order=0 items="" deck
  shift 3
  for deck in "$@"; do
    if ((order > 0)); then
      items+=", {\"type\": \"divider\", \"dividerType\": \"empty\", \"text\": \"Part $order\nnext deck\", \"backgroundColor\": \"1F3864\", \"fontSize\": 40, \"fontBold\": true, \"order\": $order}"
      order=$((order + 1))
      items+=", {\"type\": \"divider\", \"dividerType\": \"image\", \"imagePath\": $(json_string "$picture"), \"order\": $order}"
      order=$((order + 1))
      items+=", "
    fi
    items+=$(presentation_item "$deck" "$order")
    order=$((order + 1))
  done
  printf '{"keepSourceFormatting": %s, "sections": %s, "items": [%s]}\n' "$keep" "$sections" "$items" >"$file"
}

# Compares the two packages entry by entry; prints what differs.
same_entries() {
  local a=$1 b=$2 dir=$3
  if cmp -s "$a" "$b"; then return 0; fi
  if ! diff <(unzip -Z1 "$a") <(unzip -Z1 "$b") >"$dir/names.diff"; then
    echo "    entry names or order differ:"
    sed -n '1,20s/^/      /p' "$dir/names.diff"
    return 1
  fi
  mkdir -p "$dir/a" "$dir/b"
  unzip -qq -o "$a" -d "$dir/a"
  unzip -qq -o "$b" -d "$dir/b"
  local entry differ=0
  while IFS= read -r entry; do
    [[ $entry == */ ]] && continue
    if ! cmp -s "$dir/a/$entry" "$dir/b/$entry"; then
      echo "    entry differs: $entry"
      differ=1
    fi
  done < <(unzip -Z1 "$a")
  return $differ
}

failures=0
merges=0
# $1 label, $2 config: runs both programs and compares.
compare_merge() {
  local label=$1 config=$2 dir
  dir="$work/run$merges"
  merges=$((merges + 1))
  mkdir -p "$dir/base" "$dir/new"
  local base_rc=0 new_rc=0
  "$base_bin" merge "$config" "$dir/base/out.pptx" >"$dir/base/stdout" 2>"$dir/base/stderr" || base_rc=$?
  "$new_bin" merge "$config" "$dir/new/out.pptx" >"$dir/new/stdout" 2>"$dir/new/stderr" || new_rc=$?
  local problems=()
  [[ $base_rc == "$new_rc" ]] || problems+=("exit status $base_rc / $new_rc")
  if ! diff <(sed "s#$dir/base/##g" "$dir/base/stdout") <(sed "s#$dir/new/##g" "$dir/new/stdout") >/dev/null; then
    problems+=("standard output differs")
  fi
  local detail=""
  if [[ -f $dir/base/out.pptx && -f $dir/new/out.pptx ]]; then
    detail=$(same_entries "$dir/base/out.pptx" "$dir/new/out.pptx" "$dir") || problems+=("package differs")
  elif [[ -f $dir/base/out.pptx || -f $dir/new/out.pptx ]]; then
    problems+=("only one program wrote an output")
  fi
  local what
  if [[ -f $dir/base/out.pptx ]]; then
    what="$(unzip -Z1 "$dir/base/out.pptx" | wc -l) entries, $(stat -c %s "$dir/base/out.pptx") bytes"
  else
    what="no output, exit $base_rc"
  fi
  if [[ ${#problems[@]} -eq 0 ]]; then
    printf 'same       %-60s %s\n' "$label" "$what"
  else
    failures=$((failures + 1))
    printf 'DIFFERENT  %-60s %s\n' "$label" "$(IFS=';'; echo "${problems[*]}")"
    [[ -z $detail ]] || printf '%s\n' "$detail"
  fi
  rm -rf "$dir"
}

for keep in false true; do
  for deck in "${decks[@]}"; do
    write_config "$work/config.json" "$keep" false "$deck"
    compare_merge "$(basename "$deck") keepSourceFormatting=$keep" "$work/config.json"
  done
  write_config "$work/config.json" "$keep" true "${decks[@]}"
  compare_merge "all ${#decks[@]} decks, dividers, sections, keepSourceFormatting=$keep" "$work/config.json"
done

if ((failures > 0)); then
  echo "$failures of $merges merges differ"
  exit 1
fi
echo "all $merges merges give the same packages, entry by entry"
