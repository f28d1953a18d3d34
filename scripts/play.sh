#!/usr/bin/env bash
# Builds veldran in the checkout and starts it in the folder it was called
# from, so that `--wav tune.wav` lands where the caller stands; any
# arguments go to veldran.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
source "$checkout/scripts/packages.sh"
ensure_packages "${veldran_build_packages[@]}"

# The presets are read from the working directory, so the build runs in the
# checkout, in a subshell that leaves the caller's folder as it is.
build_veldran() {
    cd "$checkout"
    # build/play is this script's own (CMakePresets.json), so the other
    # scripts' builds never change it, nor it theirs.
    if [ ! -f build/play/CMakeCache.txt ]; then
        echo "Configuring the build in build/play/ (the first time only)" >&2
    fi
    cmake --preset play >/dev/null
    # A line for each file compiled and each program linked, and nothing
    # when veldran is up to date; the compiler's messages reach standard
    # error as they are.
    set +e
    cmake --build --preset play -j "$(nproc)" |
        grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking|Generating|Computing)' >&2
    local built=${PIPESTATUS[0]}
    set -e
    if [ "$built" -ne 0 ]; then
        echo "scripts/play.sh: building veldran failed (the compiler's messages are above)" >&2
        exit 1
    fi
}
(build_veldran)
exec "$checkout/build/play/veldran" "$@"
