#!/usr/bin/env bash
# Runs after every other test: no process that a test of this build started
# (veldran, a tmux server and what runs in it, Xvfb, DOSBox) may still run.
# CTest gives each test VELDRAN_TEST_OWNER=BUILD_DIRECTORY in its
# environment, which every process it starts inherits; this check runs
# without it, so it never finds itself, nor another build's tests.
#
#   leftover_processes.sh BUILD_DIRECTORY
#
# Whatever it finds it names and kills, and fails.
set -u
marker="VELDRAN_TEST_OWNER=$1"

# Sets `found` to the processes carrying the marker.  Bash builtins only:
# a child of this script would have nothing to hide, but would be counted.
scan() {
    found=()
    local environ pid variable
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        { while IFS= read -r -d '' variable; do
            if [ "$variable" = "$marker" ]; then
                found+=("$pid")
                break
            fi
        done <"$environ"; } 2>/dev/null
    done
}

scan
# A test killed at its time limit takes its children with it, but they may
# take a moment to go.
[ ${#found[@]} -gt 0 ] && sleep 2 && scan
[ ${#found[@]} -eq 0 ] && exit 0
for pid in "${found[@]}"; do
    command=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)
    echo "left running by a test: pid $pid: ${command:-?}" >&2
    kill -KILL "$pid" 2>/dev/null
done
exit 1
