#!/usr/bin/env bash
# Checks that the package layer (src/ooxml) is built in floors that run one way: a file includes
# headers of its own room or of rooms on lower floors, never of a room above or beside it; no two
# files include each other in a loop; nothing of the layers above (core, merger) or beside
# (automation) is included; no source file is longer than 500 lines; the copiers (slides/, design/)
# do not name Document::Impl (they reach the document through copy/output.hpp's Output and
# DesignOutput). docs/package-layer.md says what each floor holds. Prints every offending include and exits 1 when there is one.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root/src"

# Floors, bottom to top. "." is the layer's public header (document.hpp) in src/ooxml itself.
# look/ (rewriting copied XML so that it looks as it did) has rooms of its own, on floors of its own.
declare -A floor=(
  [platform]=0       # operating-system calls
  [package]=1        # ZIP, XML, content types, relationships, part names
  [source]=2         # a deck opened for reading, its themes; the built-in template's files
  [look/markup]=3    # namespaces, relationship ids, theme references frozen, children in schema order
  [look/fit]=4       # fitting to another slide size: shapes, designs, backgrounds, legacy drawings
  [look/text]=4      # text defaults, placeholders' inheritance, hyperlink colours
  [look/theme]=5     # theme styles written out, theme overrides, a source slide's design
  [look/parts]=6     # the look of charts and SmartArt parts
  [charts]=7         # chart parts as their writer meant them
  [.]=8              # the public face: Document and Slide
  [copy]=9           # the output as the copiers see it, and carrying parts into it
  [design]=10        # kept source designs: layouts, masters, themes
  [slides]=11        # shapes, slide settings, notes and comments of copied slides
  [document]=12      # the merged document: template, slide list, sections, saving
)
max_lines=500

room_of() {  # ooxml/<room>/file, ooxml/look/<room>/file or ooxml/file -> room
  local rest=${1#ooxml/}
  if [[ $rest == look/*/* ]]; then
    rest=${rest#look/}
    echo "look/${rest%%/*}"
  elif [[ $rest == */* ]]; then
    echo "${rest%%/*}"
  else
    echo .
  fi
}

failures=0
fail() { printf '%s\n' "$*"; failures=$((failures + 1)); }
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

while IFS= read -r file; do
  room=$(room_of "$file")
  [[ -n ${floor[$room]+x} ]] || { fail "$file: room '$room' has no floor (add it to scripts/check_layers.sh and docs/package-layer.md)"; continue; }
  lines=$(wc -l <"$file")
  ((lines <= max_lines)) || fail "$file: $lines lines (at most $max_lines)"
  while IFS= read -r target; do
    case $target in
      ooxml/*)
        [[ -f $target ]] || { fail "$file includes $target, which does not exist"; continue; }
        printf '%s %s\n' "$target" "$file" >>"$edges"
        to=$(room_of "$target")
        [[ -n ${floor[$to]+x} ]] || continue  # reported for its own files
        if [[ $to != "$room" ]] && ((floor[$to] >= floor[$room])); then
          fail "$file ($room, floor ${floor[$room]}) includes $target ($to, floor ${floor[$to]}): runs up"
        fi
        ;;
      core/* | merger/* | automation/*) fail "$file includes $target: outside the package layer" ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find ooxml -type f \( -name '*.hpp' -o -name '*.cpp' \) | LC_ALL=C sort)

# The copiers reach the document through its interfaces in copy/output.hpp only: slides/ through
# Output, design/ through DesignOutput.
for room in slides design; do
  while IFS= read -r hit; do
    fail "$hit: $room/ reaches the document through copy/output.hpp's interfaces, not Document::Impl"
  done < <(grep -n 'Document::Impl' "ooxml/$room"/* | cut -d: -f1,2)
done

# Include loops between files (tsort names the files of each loop on standard error).
if ! tsort "$edges" >/dev/null 2>"$edges.loops"; then
  fail "include loop among: $(sed "s/^tsort: //" "$edges.loops" | grep -v "input contains a loop" | tr "\n" " ")"
fi
rm -f "$edges.loops"

if ((failures > 0)); then
  printf '%d problem(s) in the floors of src/ooxml\n' "$failures"
  exit 1
fi
printf 'src/ooxml: %d files, every include runs down a floor or stays in its room, no loops\n' \
  "$(find ooxml -type f \( -name '*.hpp' -o -name '*.cpp' \) | wc -l)"
