#!/bin/bash
# A PCjr started from veldran.img rather than from DOS: its boot sector has
# to stop with a word to the user and wait for a key.  Boot code that goes
# on by itself (to a hard disk the PCjr lacks, then a reboot) makes DOSBox
# quit with "Reboot requested" within a second or two; boot code that hangs
# (run over by the disk's parameter block) waits with a blank screen, so
# the message is read off DOSBox's own screenshot of the emulated screen.
#
#   boot_from_disk_test.sh IMAGE
set -u
image=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$image" "$scratch/disk.img"
mkdir "$scratch/capture"
here=$(dirname "$0")
cat > "$scratch/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
machine=pcjr
captures=$scratch/capture
[cpu]
cycles=fixed 3000
[mixer]
nosound=true
CONF
# An X server of its own (it picks a free display and names it), and DOSBox
# keeping its own files under the scratch folder's HOME, not root's.
# Without -noreset the server resets as a client leaves, and DOSBox, whose
# SDL connects more than once, then finds no display (seen with several
# runs side by side).
setsid Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$scratch/display" ] && break
    sleep 0.1
done
if [ ! -s "$scratch/display" ]; then
    echo "Xvfb did not start:" >&2
    tail -n 3 "$scratch/xvfb.log" >&2
    kill -- -"$xvfb" 2>/dev/null
    exit 1
fi
trap 'kill -KILL -- -"$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
DISPLAY=:$(head -n 1 "$scratch/display") HOME=$scratch setsid dosbox -conf "$scratch/dosbox.conf" \
    -c "boot $scratch/disk.img" > "$scratch/dosbox.log" 2>&1 &
runner=$!
for _ in $(seq 16); do
    sleep 0.5
    if ! kill -0 "$runner" 2>/dev/null; then
        echo "booted from the disk, DOSBox did not wait for a key:" >&2
        tail -n 3 "$scratch/dosbox.log" >&2
        exit 1
    fi
done
# DOSBox's screenshot key, to its window.
export DISPLAY=:$(head -n 1 "$scratch/display")
window=$(xdotool search --sync --class dosbox 2>/dev/null | head -n 1)
[ -n "$window" ] && xdotool windowfocus --sync "$window" key --window "$window" ctrl+F5 2>/dev/null
for _ in $(seq 50); do
    shot=$(ls "$scratch/capture"/*.png 2>/dev/null | head -n 1)
    [ -n "$shot" ] && sleep 0.5 && break
    sleep 0.1
done
# Every process of the run is gone before the log is read: DOSBox writes
# it out as it stops.
kill -- -"$runner" 2>/dev/null
wait "$runner" 2>/dev/null
for _ in $(seq 50); do
    kill -0 -- -"$runner" 2>/dev/null || break
    sleep 0.1
done
kill -KILL -- -"$runner" 2>/dev/null
kill -- -"$xvfb" 2>/dev/null
wait "$xvfb" 2>/dev/null
if ! grep -q "Loaded disk" "$scratch/dosbox.log"; then
    echo "DOSBox never booted the disk:" >&2
    grep -v ALSA "$scratch/dosbox.log" | tail -n 3 >&2
    exit 1
fi
if [ -z "$shot" ]; then
    echo "DOSBox took no screenshot of the screen" >&2
    exit 1
fi
if ! python3 "$here/screen_holds_text.py" "$shot" 25 "This disk holds no DOS." \
        "Start the PCjr from a PC-DOS disk, put" "this disk in drive A and type A:VELDRAN" "" \
        "Put in a DOS disk and press a key."; then
    echo "the screen does not show the boot sector's message" >&2
    exit 1
fi
echo "the boot sector says what to do and waits for a key"
