#!/usr/bin/env bash
# Builds veldran and starts it; any arguments go to veldran.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${veldran_build_packages[@]}"
if [ ! -f build/CMakeCache.txt ]; then
    echo "Configuring the build in build/ (the first time only)" >&2
fi
cmake -S . -B build -DVELDRAN_TESTS=OFF -DVELDRAN_DOS=AUTO >/dev/null
# A line for each file compiled and each program linked, and nothing when
# veldran is up to date; the compiler's messages reach standard error as
# they are.
set +e
cmake --build build --target veldran -j "$(nproc)" |
    grep --line-buffered -E '^\[ *[0-9]+%\] (Building|Linking|Generating|Computing)' >&2
built=${PIPESTATUS[0]}
set -e
if [ "$built" -ne 0 ]; then
    echo "scripts/play.sh: building veldran failed (the compiler's messages are above)" >&2
    exit 1
fi
exec build/veldran "$@"
