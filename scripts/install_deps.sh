#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build and test merger, and only those that are missing:
# a machine that already has everything costs a few dpkg queries and no apt-get call at all.
# Runs as root, or through sudo where that exists.
set -euo pipefail

packages=(cmake g++ make pkg-config libxml2-dev libzip-dev zlib1g-dev libdeflate-dev nlohmann-json3-dev libcli11-dev
          libgtest-dev python3)

# One query for all of them; dpkg-query fails on names it has never heard of but still prints the rest.
# A removed package keeps a "deinstall ok config-files" status, so only "install ok installed" counts.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for pkg in "${packages[@]}"; do
  grep -qxF "$pkg install ok installed" <<<"$installed" || missing+=("$pkg")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install_deps: all build packages present"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install_deps: missing ${missing[*]}; run this script as root" >&2
  exit 1
fi

echo "install_deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
echo "install_deps: done"
