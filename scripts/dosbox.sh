#!/usr/bin/env bash
# Builds VELDRAN.COM in the checkout and starts it in DOSBox's PCjr machine,
# in the folder the script was called from, where DOSBox's captures go (in
# capture/).  ESC returns to the DOS prompt; EXIT there (or closing the
# window) ends DOSBox.
#
#   scripts/dosbox.sh [--disk] [dosbox arguments]
#
# --disk starts it from the floppy image build/dos/veldran.img in drive A:.
set -euo pipefail
from_disk=no
if [ "${1:-}" = --disk ]; then
    from_disk=yes
    shift
fi
checkout=$(cd "$(dirname "$0")/.." && pwd)

# Without a display DOSBox falls back to drawing itself as text art in the
# terminal, which is no way to play; SDL_VIDEODRIVER set by hand is left to
# its own choice.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
    echo "scripts/dosbox.sh: DOSBox needs a graphical display and DISPLAY is not set; run it in a desktop session or over 'ssh -X'" >&2
    exit 1
fi

source "$checkout/scripts/packages.sh"
ensure_packages "${veldran_build_packages[@]}" "${veldran_dos_packages[@]}"

# The presets are read from the working directory, so the build runs in the
# checkout, in a subshell that leaves the caller's folder as it is.
build_veldran_com() {
    cd "$checkout"
    # build/dos is this script's own (CMakePresets.json) and always asks for
    # VELDRAN.COM, so a compiler that cannot build it stops the
    # configuration with CMake's reason rather than leaving no target to
    # build.
    if ! cmake --preset dos >/dev/null; then
        echo "scripts/dosbox.sh: VELDRAN.COM cannot be built here (CMake's reason is above)" >&2
        exit 1
    fi
    cmake --build --preset dos -j "$(nproc)" >/dev/null
}
(build_veldran_com)
captures=$PWD/capture
echo "scripts/dosbox.sh: DOSBox's captures (Ctrl+F5 a picture, Ctrl+F6 the sound) go to $captures/" >&2

# DOSBox gets a drive of its own holding only the program; with --disk, the
# floppy image veldran.img as drive A:, started from there as on a PCjr.
# The image is a copy, so the build's stays as it was made.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/veldran-dosbox-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
if [ "$from_disk" = yes ]; then
    cp "$checkout/build/dos/veldran.img" "$scratch/veldran.img"
    start="imgmount a \"$scratch/veldran.img\" -t floppy
a:
VELDRAN.COM"
else
    drive=$scratch/drive
    mkdir "$drive"
    cp "$checkout/build/dos/VELDRAN.COM" "$drive/"
    start="mount c \"$drive\"
c:
VELDRAN.COM"
fi
cat > "$scratch/dosbox.conf" <<CONF
[dosbox]
machine=pcjr
captures=$captures
[autoexec]
$start
CONF
# On a machine without a sound card ALSA, which DOSBox's SDL loads, prints a
# dozen lines of complaints; DOSBox's own "running in nosound mode" says it
# in one.
dosbox -conf "$scratch/dosbox.conf" "$@" 2> >(grep -v '^ALSA lib ' >&2)
