#!/usr/bin/env bash
# Runs before and after every other test: /dev/null, /dev/zero and /dev/full
# must still be the character devices they were when the suite began.  (A
# removal that does not check what it removes, run as root, can turn one
# into a regular file, and every later program that writes there is fooled.)
#
#   device_files.sh note BUILD_DIRECTORY    before the tests
#   device_files.sh check BUILD_DIRECTORY   after them
#
# The check names each device that changed, and fails.
set -u
noted="$2/device_files.noted"

describe() {
    local device
    for device in /dev/null /dev/zero /dev/full; do
        stat -c '%n: %F %t:%T' "$device" 2>/dev/null || echo "$device: missing"
    done
}

case $1 in
note)
    describe >"$noted"
    ;;
check)
    [ -f "$noted" ] || { echo "device_files.sh: nothing noted at the start in $noted" >&2; exit 1; }
    now=$(describe)
    [ "$now" = "$(cat "$noted")" ] && exit 0
    echo "a device file changed while the tests ran:" >&2
    diff <(cat "$noted") <(echo "$now") >&2
    exit 1
    ;;
*)
    echo "usage: device_files.sh note|check BUILD_DIRECTORY" >&2
    exit 2
    ;;
esac
