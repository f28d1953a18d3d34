#!/usr/bin/env bash
# Builds VELDRAN.COM and starts it in DOSBox's PCjr machine.  ESC returns to
# the DOS prompt; EXIT there (or closing the window) ends DOSBox.  Any
# arguments go to dosbox.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${veldran_build_packages[@]}" "${veldran_dos_packages[@]}"
cmake -S . -B build -DVELDRAN_TESTS=OFF >/dev/null
cmake --build build --target veldran_com -j "$(nproc)" >/dev/null

# DOSBox gets a drive of its own holding only the program.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/veldran-dosbox-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
drive=$scratch/drive
mkdir "$drive"
cp build/VELDRAN.COM "$drive/"
cat > "$scratch/dosbox.conf" <<CONF
[dosbox]
machine=pcjr
[autoexec]
mount c "$drive"
c:
VELDRAN.COM
CONF
dosbox -conf "$scratch/dosbox.conf" "$@"
