#!/usr/bin/env bash
# Installs the outside programs the tests use as second opinions on written files: LibreOffice (headless
# Impress, to open and render a merged deck), poppler's pdfinfo (to count the pages it renders) and the
# Python imaging modules of the fidelity measure.
# Installs only what is missing. Always exits 0: where installing fails, the tests that need a tool skip
# with a visible reason instead of failing the build.
set -u

missing=()
command -v soffice >/dev/null 2>&1 || command -v libreoffice >/dev/null 2>&1 || missing+=(libreoffice-impress-nogui)
command -v pdfinfo >/dev/null 2>&1 || missing+=(poppler-utils)
# The shared fidelity measure (rendered slides compared with their sources) needs PIL and numpy for
# Debian's own python3.
/usr/bin/python3 -c 'import PIL, numpy' >/dev/null 2>&1 || missing+=(python3-pil python3-numpy)

if [ ${#missing[@]} -eq 0 ]; then
  echo "install_test_tools: LibreOffice and pdfinfo already present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo -n"
else
  SUDO=""
fi

echo "install_test_tools: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if $SUDO apt-get update -qq &&
   $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "install_test_tools: done"
else
  echo "install_test_tools: could not install ${missing[*]}; tests that need them will be skipped" >&2
fi
exit 0
