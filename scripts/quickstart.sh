#!/usr/bin/env bash
# From a fresh Debian 12 machine to a merged presentation: installs the missing build packages, builds
# the release preset, packs the example decks into build/examples/ and runs merger's three commands on
# them. Stops at the first step that fails, with that step's status.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# examples/merge.json names its decks and picture relative to the project root.
cd "$root"

step() { printf '\n==> %s\n' "$*"; }

step "Build packages"
bash scripts/install_deps.sh

step "Configure and build (preset release)"
cmake --preset release
cmake --build --preset release --target merger -j"$(nproc)"

step "Example decks"
cmake -DSRC=examples/decks -DOUT=build/examples -P scripts/make_examples.cmake

merger=build/release/src/merger
deck=build/examples/sprzedaz.pptx
output=build/examples/merged.pptx

step "merger validate $deck"
# validate exits 0 for an invalid file too; the verdict is in its JSON line.
result=$("$merger" validate "$deck")
echo "$result"
if [[ $result != *'"valid": true'* ]]; then
  echo "quickstart: $deck did not validate" >&2
  exit 1
fi

step "merger info $deck"
"$merger" info "$deck"

step "merger merge examples/merge.json $output"
rm -f "$output"
"$merger" merge examples/merge.json "$output"

step "Done"
echo "Merged presentation: $root/$output"
