#!/usr/bin/env bash
# Builds veldran and starts it; any arguments go to veldran.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${veldran_build_packages[@]}"
cmake -S . -B build -DVELDRAN_TESTS=OFF -DVELDRAN_DOS=AUTO >/dev/null
cmake --build build --target veldran -j "$(nproc)" >/dev/null
exec build/veldran "$@"
