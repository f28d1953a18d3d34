#!/usr/bin/env bash
# Builds veldran and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${veldran_test_packages[@]}" $(veldran_npm_package)
jobs=$(nproc)

cmake -S . -B build -DVELDRAN_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -DVELDRAN_SANITIZE=ON -DVELDRAN_TESTS=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE no-sanitize
