#!/usr/bin/env bash
# Builds veldran and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.  Of the build it shows
# only what the compiler says (warnings and errors); of the tests, those that
# did not pass, with their output, and CTest's summary.  The last line says
# whether everything passed in both builds; the exit status is non-zero if
# anything did not.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${veldran_test_packages[@]}" $(veldran_npm_package)
jobs=$(nproc)

# CTest's report cut down to the tests that did not pass (each status line
# with the output after it), the count of those that did, and the list of
# those that did not.
failures_and_summary() {
    awk '
        /^ *Start +[0-9]+: / { showing = 0; next }
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { showing = $0 !~ / Passed +[0-9.]+ sec$/ }
        /^[0-9]+% tests passed/ || /^Total Test time/ { print; showing = 0; next }
        /^Errors while running CTest/ { next }
        /^The following tests/ { listing = 1 }
        listing && NF == 0 { listing = 0 }
        showing || listing { print }
    '
}

# build_and_test NAME PRESET
# The preset (CMakePresets.json) gives the build directory, build/PRESET, its
# options and which tests run.  Sets outcome to one phrase for the last line;
# true when all passed.
build_and_test() {
    local name=$1 preset=$2
    local dir=build/$preset

    echo "$name build ($dir): building"
    if ! cmake --preset "$preset" >/dev/null; then
        outcome="$name build: configuration failed"
        return 1
    fi
    # make's progress goes to the log; the compiler's words come through.
    if ! cmake --build --preset "$preset" -j "$jobs" >"$dir/build.log"; then
        echo "$name build: the build failed (its progress is in $dir/build.log)" >&2
        outcome="$name build: did not build"
        return 1
    fi

    echo "$name build ($dir): testing"
    local report="$dir/test-summary.log"
    ctest --preset "$preset" -j "$jobs" 2>&1 |
        failures_and_summary | tee "$report"
    local status=${PIPESTATUS[0]}
    local counts
    counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$report")
    if [ "$status" -eq 0 ] && [ -n "$counts" ]; then
        outcome="$name build: all ${counts#* } tests passed"
        return 0
    fi
    if [ -n "$counts" ]; then
        outcome="$name build: ${counts% *} of ${counts#* } tests failed"
    else
        outcome="$name build: CTest failed (status $status)"
    fi
    return 1
}

failed=0
build_and_test plain test || failed=1
plain=$outcome
build_and_test sanitizer sanitize || failed=1
sanitizer=$outcome

if [ "$failed" -eq 0 ]; then
    echo "scripts/test.sh: PASSED: $plain; $sanitizer."
else
    echo "scripts/test.sh: FAILED: $plain; $sanitizer."
    exit 1
fi
