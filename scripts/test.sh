#!/usr/bin/env bash
# Builds veldran and runs every test: once in a normal build, once under
# AddressSanitizer and UndefinedBehaviorSanitizer.  Of the build it shows
# only what the compiler says (warnings and errors); of the tests, those that
# did not pass, with their output, then for each build the count of tests
# passed, failed and skipped, and each skipped test with its reason.  The
# last line, for a CI runner to read, is "PASSED: N passed, N failed, N
# skipped" (or FAILED:) over both builds; the exit status is non-zero if
# anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
ensure_packages "${veldran_test_packages[@]}" $(veldran_npm_package)
jobs=$(nproc)

# CTest's report cut down to the tests that failed (each status line with
# the output after it), its total time and the list of those that failed.
# A skipped test is not shown here: count_outcomes names it with its reason.
failures_and_summary() {
    awk '
        /^ *Start +[0-9]+: / { showing = 0; next }
        /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { showing = $0 !~ / (Passed|\*\*\*Skipped) +[0-9.]+ sec$/ }
        /^[0-9]+% tests passed/ { showing = 0; next }
        /^Total Test time/ { print; showing = 0; next }
        /^Errors while running CTest/ { next }
        /^The following tests FAILED/ { listing = 1 }
        listing && NF == 0 { listing = 0 }
        showing || listing { print }
    '
}

# count_outcomes JUNIT_FILE
# From CTest's JUnit report: "PASSED FAILED SKIPPED" on the first line, then
# one line for each skipped test, "NAME: REASON".  CTest marks a test
# skipped by its SKIP_RETURN_CODE or SKIP_REGULAR_EXPRESSION (GoogleTest's
# "[  SKIPPED ]", which gtest_discover_tests sets for every case); the
# reason is what GoogleTest printed after "Skipped", else the test's last
# line of output.  A test CTest could not run (its fixture failed, its
# program is missing) is, as CTest counts it, a failure; a disabled one is
# skipped, for that reason.
count_outcomes() {
    python3 - "$1" <<'PYTHON'
import sys
import xml.etree.ElementTree as tree

passed = failed = 0
skipped = []
for case in tree.parse(sys.argv[1]).getroot().iter("testcase"):
    name, status = case.get("name"), case.get("status")
    mark = case.find("skipped")
    output = (case.findtext("system-out") or "").splitlines()
    if status == "run":
        passed += 1
    elif status == "disabled":
        skipped.append((name, "disabled in this build"))
    elif status == "notrun" and mark is not None and mark.get("message", "").startswith("SKIP_"):
        said = []
        for index, line in enumerate(output):
            if line.endswith(": Skipped"):
                for after in output[index + 1:]:
                    if after.startswith("[  SKIPPED ]"):
                        break
                    if after.strip():
                        said.append(after.strip())
                break
        if not said:
            said = [line.strip() for line in output if line.strip()][-1:]
        skipped.append((name, " ".join(said) or mark.get("message")))
    else:
        failed += 1
print(passed, failed, len(skipped))
for name, reason in skipped:
    print(f"{name}: {reason}")
PYTHON
}

# build_and_test NAME PRESET
# The preset (CMakePresets.json) gives the build directory, build/PRESET, its
# options and which tests run.  Prints the build's counts and its skipped
# tests, and adds the counts to the totals; a build that cannot be
# configured, built or tested counts as one failure.  True when none failed.
total_passed=0
total_failed=0
total_skipped=0
build_and_test() {
    local name=$1 preset=$2
    local dir=build/$preset

    echo "$name build ($dir): building"
    if ! cmake --preset "$preset" >/dev/null; then
        summaries+=("$name build ($dir): the configuration failed (counted as 1 failed)")
        total_failed=$((total_failed + 1))
        return 1
    fi
    # make's progress goes to the log; the compiler's words come through.
    if ! cmake --build --preset "$preset" -j "$jobs" >"$dir/build.log"; then
        echo "$name build: the build failed (its progress is in $dir/build.log)" >&2
        summaries+=("$name build ($dir): did not build (counted as 1 failed)")
        total_failed=$((total_failed + 1))
        return 1
    fi

    echo "$name build ($dir): testing"
    local junit=$PWD/$dir/test-results.xml
    rm -f "$junit"
    ctest --preset "$preset" -j "$jobs" --output-junit "$junit" 2>&1 |
        failures_and_summary | tee "$dir/test-summary.log"
    local status=${PIPESTATUS[0]}
    local outcomes passed failed skipped
    if ! outcomes=$(count_outcomes "$junit" 2>&1) ||
        ! read -r passed failed skipped <<<"${outcomes%%$'\n'*}"; then
        summaries+=("$name build ($dir): CTest failed (status $status), no report of its tests (counted as 1 failed)")
        total_failed=$((total_failed + 1))
        return 1
    fi
    # CTest's status is the judge: a failure its report does not show (a
    # test that timed out before it wrote one) still fails the build.
    if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
        failed=1
    fi
    summaries+=("$name build ($dir): $passed passed, $failed failed, $skipped skipped")
    if [ "$skipped" -gt 0 ]; then
        while IFS= read -r line; do
            summaries+=("  skipped $line")
        done < <(tail -n +2 <<<"$outcomes")
    fi
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    total_skipped=$((total_skipped + skipped))
    [ "$failed" -eq 0 ]
}

summaries=()
build_and_test plain test
build_and_test sanitizer sanitize

echo
printf '%s\n' "${summaries[@]}"
counts="$total_passed passed, $total_failed failed, $total_skipped skipped"
if [ "$total_failed" -eq 0 ]; then
    echo "PASSED: $counts"
else
    echo "FAILED: $counts"
    exit 1
fi
