#!/usr/bin/env bash
# veldran in a real terminal: a tmux pane that only this test uses (its own
# server socket), driven with send-keys and read back with capture-pane.
#
#   terminal_test.sh VELDRAN CASE
#
# Every wait polls for its condition with a generous limit, so a loaded
# machine (or the sanitizer build) makes the test slower, never wrong.  The
# whole case gives up well before CTest's limit (300 s), so that it still
# takes down what it started: CTest's kill could not be trapped.
set -uo pipefail

veldran=$1
case_name=$2
limit_seconds=60
case_deadline=$((SECONDS + 240))

work=$(mktemp -d)
socket="veldran-test-$case_name-$$"
unset TMUX
tmux_() { tmux -L "$socket" "$@"; }
# The pane's shell, veldran and the sleep after it are one session, whose
# leader is the pane's process; the tmux server lives on after this script
# unless it is told to go.
cleanup() {
    local pane
    pane=$(tmux_ display -p -t veldran '#{pane_pid}' 2>/dev/null)
    [ -n "$pane" ] && kill -KILL -- "-$pane" 2>/dev/null
    tmux_ kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
# veldran run straight from this script, bounded like every wait.
veldran_() { timeout -k 5 "$limit_seconds" "$veldran" "$@"; }

fail() {
    echo "FAIL ($case_name): $*" >&2
    if [ -n "${pane_started:-}" ]; then
        echo "--- the terminal shows:" >&2
        tmux_ capture-pane -p -t veldran >&2 2>/dev/null
        echo "--- cursor (row column), alternate screen:" >&2
        tmux_ display -p -t veldran '#{cursor_y} #{cursor_x}, #{alternate_on}' >&2 2>/dev/null
    fi
    exit 1
}

wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + limit_seconds))
    [ "$deadline" -gt "$case_deadline" ] && deadline=$case_deadline
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && fail "gave up waiting for $what"
        sleep 0.05
    done
}

# Starts veldran in a fresh rows x columns pane, from a shell that notes the
# terminal's modes before and after, veldran's process id and exit status.
# More arguments for veldran may follow; before them it gets $audio_options,
# and $audio_environment in its environment.  With job_control=1 the shell
# runs veldran as a job of its own, as an interactive shell does: when
# veldran stops, the shell notes the modes and waits for the file 'resume'
# to bring it back (fg).
audio_options="--audio none"
audio_environment=""
start_veldran() {
    local columns=$1 rows=$2
    shift 2
    local resume=""
    # The trace every case reads, unless the case names a trace of its own
    # (veldran refuses an option given twice).
    local trace_option="--trace trace"
    case " $* " in *" --trace "*) trace_option="" ;; esac
    if [ "${job_control:-0}" = 1 ]; then
        resume="set -m"
    fi
    cat >"$work/run.sh" <<EOF
cd '$work'
ulimit -c 0
$resume
stty -g >modes-before
echo 'the shell before veldran'
$audio_environment sh -c 'echo \$\$ >pid; exec "\$0" $audio_options $trace_option $*' '$veldran'
status=\$?
if [ "$resume" ] && [ \$status -gt 128 ] && [ ! -e status ]; then
    echo \$status >stop-status
    stty -g >modes-stopped
    while [ ! -e resume ]; do sleep 0.05; done
    fg >/dev/null
    status=\$?
fi
echo \$status >status.tmp && mv status.tmp status
stty -g >modes-after
echo 'the shell after veldran'
exec sleep 3600
EOF
    tmux_ -f /dev/null new-session -d -s veldran -x "$columns" -y "$rows" "bash '$work/run.sh'" ||
        fail "tmux did not start"
    pane_started=1
    wait_for "veldran's start" on_alternate_screen
    wait_for "veldran's pid" test -s "$work/pid"
}

notice_on_row() {
    local row
    row=$(screen_row "$1")
    [[ "$row" == "playing silently: "* || "$row" == "no sound device found: "* ]]
}
screen_row() { tmux_ capture-pane -p -t veldran | sed -n "$(($1 + 1))p"; }
row_is() { [ "$(screen_row "$1")" = "$2" ]; }
cursor_is() { [ "$(tmux_ display -p -t veldran '#{cursor_y} #{cursor_x}')" = "$1 $2" ]; }
on_alternate_screen() { [ "$(tmux_ display -p -t veldran '#{alternate_on}')" = 1 ]; }
# Both lines: the one from before veldran was kept while veldran had the
# alternate screen.  (A sanitizer's crash report may push it into history.)
shell_lines_shown() {
    local lines
    lines=$(tmux_ capture-pane -p -S - -t veldran)
    grep -qx 'the shell before veldran' <<<"$lines" && grep -qx 'the shell after veldran' <<<"$lines"
}
ended() { [ -s "$work/status" ] && [ -s "$work/modes-after" ]; }

# The status line below the display: the note's name from column 2, the
# octave keys from column 20.
note_line() { printf '  %-18s%s' "$1" 'Z lower, X higher'; }

expect_row() {
    wait_for "row $1 to read '$2'" row_is "$1" "$2"
}

# The help screen as the C++ tests expect it too (see ../support/help_screen.h):
# one line per row from row 0; the indicator's two characters at row 8,
# column 10.
mapfile -t help_rows <"$(dirname "$0")/../support/help_screen.txt" ||
    fail "cannot read the help screen's picture"
# The help screen's row $1 with the indicator showing $2.
help_row() {
    local row=${help_rows[$1]-}
    [ "$1" = 8 ] && row="${row:0:10}${2-}${row:12}"
    printf '%s' "$row"
}

expect_help_screen() {
    local row
    for row in "${!help_rows[@]}"; do
        expect_row "$row" "$(help_row "$row" "$1")"
    done
}

# The terminal as it was: same modes, normal screen with the shell's lines,
# the cursor shown.
expect_terminal_restored() {
    wait_for "veldran to end" ended
    cmp -s "$work/modes-before" "$work/modes-after" ||
        fail "terminal modes changed: $(cat "$work/modes-before") -> $(cat "$work/modes-after")"
    on_alternate_screen && fail "still on the alternate screen"
    wait_for "the shell's lines" shell_lines_shown
    [ "$(tmux_ display -p -t veldran '#{cursor_flag}')" = 1 ] || fail "cursor left hidden"
}

expect_status() {
    local status
    status=$(cat "$work/status")
    [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}

# The port writes must be those of the same keys given as character codes
# in headless mode.
expect_trace_of_codes() {
    printf "$1" | veldran_ --headless --audio none --trace "$work/expected-trace"
    cmp -s "$work/expected-trace" "$work/trace" ||
        fail "port writes differ from those of '$1': $(diff "$work/expected-trace" "$work/trace" | head -5)"
}

still_running() {
    kill -0 "$(cat "$work/pid")" 2>/dev/null && ! [ -e "$work/status" ]
}

case "$case_name" in
help_screen)
    start_veldran 80 24
    expect_help_screen +0
    wait_for "the cursor behind the indicator" cursor_is 8 13
    ;;
octave_indicator)
    start_veldran 80 24
    expect_help_screen +0
    # Each step: keys sent, then the indicator they lead to.
    for step in "z:-1" "Z:-2" "z z:-3" "z:-3" "x:-2" "X X X:+1" "x x:+3" "x:+3" "Z:+2"; do
        read -ra keys <<<"${step%%:*}"
        tmux_ send-keys -t veldran "${keys[@]}"
        expect_row 8 "$(help_row 8 "${step##*:}")"
        wait_for "the cursor behind the indicator" cursor_is 8 13
    done
    expect_help_screen +2
    ;;
keys_without_codes)
    start_veldran 80 24
    tmux_ send-keys -t veldran Up Down Left Right Home End PPage NPage IC DC \
        F1 F2 F5 F10 F12 S-Up C-Left M-a M-Up M-F1 BTab C-c C-z C-s C-q C-\\ q Enter Tab BSpace
    tmux_ send-keys -t veldran -l 'é€😀'
    # Keys are handled in order: once this X shows, all of the above were
    # read, and none of them ended veldran or changed the screen.
    tmux_ send-keys -t veldran X
    expect_help_screen +1
    wait_for "the cursor behind the indicator" cursor_is 8 13
    still_running || fail "veldran ended on a key without a code"
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    # Not one of them played a note either: Enter is 0x0D, Tab 0x09,
    # backspace 0x08, and each key without a code a single 0x00.
    expect_trace_of_codes 'X\033'
    ;;
escape_quits)
    start_veldran 80 24
    tmux_ send-keys -t veldran h j k l Space a W
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    expect_trace_of_codes 'hjkl aW\033'
    ;;
suspend_TSTP)
    # A stop from outside (Ctrl+Z itself is a key): the shell gets its
    # terminal back while veldran is stopped, and veldran takes it again,
    # redrawn and with its keys, when brought back.
    job_control=1 start_veldran 80 24
    expect_help_screen +0
    tmux_ send-keys -t veldran x
    expect_row 8 "  Octave: +1   (Z/X to shift)"
    kill -s TSTP "$(cat "$work/pid")"
    wait_for "the shell to see veldran stop" test -s "$work/modes-stopped"
    [ "$(cat "$work/stop-status")" = $((128 + $(kill -l TSTP))) ] ||
        fail "the shell saw status $(cat "$work/stop-status"), not a stop"
    on_alternate_screen && fail "still on the alternate screen while stopped"
    [ "$(tmux_ display -p -t veldran '#{cursor_flag}')" = 1 ] || fail "cursor hidden while stopped"
    cmp -s "$work/modes-before" "$work/modes-stopped" ||
        fail "terminal modes while stopped: $(cat "$work/modes-stopped"), not $(cat "$work/modes-before")"
    touch "$work/resume"
    wait_for "the alternate screen again" on_alternate_screen
    expect_help_screen +1
    tmux_ send-keys -t veldran x
    expect_row 8 "  Octave: +2   (Z/X to shift)"
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    ;;
write_failure)
    # Reported on standard error once the terminal is back, with status 1.
    # (A recording there would fail the start: the trace fails as it plays.)
    start_veldran 80 24 --trace /dev/full
    expect_help_screen +0
    tmux_ send-keys -t veldran h Escape
    expect_terminal_restored
    expect_status 1
    message="veldran: cannot write the trace file '/dev/full': No space left on device"
    lines=$(tmux_ capture-pane -p -J -S - -t veldran)
    [ "$(grep -A1 -x 'the shell before veldran' <<<"$lines" | tail -1 | cut -c1-${#message})" = "$message" ] ||
        fail "the line after the shell's is not '$message...'"
    ;;
escape_then_key_quits)
    # ESC, and a key a moment later: the ESC quits on its own, in far less
    # time than that, rather than waiting on and making Alt+key of the two.
    # (Enter: echoed once the terminal is back, it moves no shell line.)
    start_veldran 80 24
    expect_help_screen +0
    wait_for "the cursor behind the indicator" cursor_is 8 13
    tmux_ send-keys -t veldran Escape
    sleep 0.2
    tmux_ send-keys -t veldran Enter
    expect_terminal_restored
    expect_status 0
    expect_trace_of_codes '\033'
    ;;
escape_escape_quits)
    # Pressed twice in quick succession (tmux sends both in one write), the
    # first ESC still quits.
    start_veldran 80 24
    expect_help_screen +0
    tmux_ send-keys -t veldran h Escape Escape
    expect_terminal_restored
    expect_status 0
    expect_trace_of_codes 'h\033'
    ;;
trace_while_waiting)
    # While veldran waits for the next key, the trace already holds every
    # port access so far: those of the same keys in headless mode, where the
    # input ends after them.
    start_veldran 80 24
    expect_help_screen +0
    tmux_ send-keys -t veldran h z j
    printf 'hzj' | "$veldran" --headless --audio none --trace "$work/expected-trace" 2>/dev/null
    wait_for "the trace of h z j" cmp -s "$work/expected-trace" "$work/trace"
    still_running || fail "veldran ended"
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    ;;
silent_notice)
    # No audio device to be had: while veldran plays on 80x24 the notice, with
    # what to try last, shows against the bottom in rows the help screen
    # leaves blank and in the title, and once more on standard error when the
    # screen is back.
    audio_options=""
    audio_environment="SDL_AUDIODRIVER=nonexistent"
    start_veldran 80 24
    expect_help_screen +0
    wait_for "the notice's end above the note line" eval '[[ "$(screen_row 22)" == *" this" ]]'
    expect_row 23 "$(note_line silent)"
    first=10
    until notice_on_row "$first"; do
        first=$((first + 1))
        [ "$first" -le 22 ] || fail "no notice begins under the help screen"
    done
    notice=$(screen_row "$first")
    for row in $(seq $((first + 1)) 22); do notice="$notice $(screen_row "$row")"; done
    for row in $(seq 10 $((first - 1))); do row_is "$row" "" || fail "row $row is not blank"; done
    [ "$(tmux_ display -p -t veldran '#{pane_title}')" = "veldran: $notice" ] ||
        fail "the title is '$(tmux_ display -p -t veldran '#{pane_title}')'"
    wait_for "the cursor behind the indicator" cursor_is 8 13
    tmux_ send-keys -t veldran z
    expect_row 8 "  Octave: -1   (Z/X to shift)"
    notice_on_row "$first" || fail "the notice went when the indicator changed"
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    [ "$(tmux_ capture-pane -p -J -S - -t veldran | grep -cxF "veldran: $notice")" = 1 ] ||
        fail "the notice is not on standard error once: $(tmux_ capture-pane -p -J -S - -t veldran)"
    [ "$(tmux_ display -p -t veldran '#{pane_title}')" = "$(tmux_ display -p -t veldran '#{host}')" ] ||
        fail "the title was not given back: '$(tmux_ display -p -t veldran '#{pane_title}')'"
    ;;
signal_TERM | signal_HUP | signal_INT | signal_QUIT | signal_USR1 | signal_ALRM | signal_PIPE | \
    crash_ABRT | crash_SEGV)
    signal=${case_name#*_}
    start_veldran 80 24
    expect_help_screen +0
    kill -s "$signal" "$(cat "$work/pid")"
    expect_terminal_restored
    # Ended by the signal itself, as the shell reports it: 128 + its number.
    # (Under AddressSanitizer a SEGV ends in the sanitizer's report instead.)
    status=$(cat "$work/status")
    expected=$((128 + $(kill -l "$signal")))
    if [ "$signal" = SEGV ] && [ "$status" != "$expected" ]; then
        [ "$status" -ne 0 ] || fail "exit status 0 after SIGSEGV"
    else
        expect_status "$expected"
    fi
    ;;
keys_azerty)
    # On AZERTY the key where the help screen draws A types "q", W's types
    # "z" and Z's types "w": C, C sharp, and the octave down.
    start_veldran 80 24 --keys azerty
    expect_help_screen +0
    tmux_ send-keys -t veldran q z w
    expect_row 8 "  Octave: -1   (Z/X to shift)"
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    expect_trace_of_codes 'awz\033'
    ;;
keys_position_unknown)
    # tmux does not speak the kitty keyboard protocol: veldran says so below
    # the display, and keys play as typed.
    start_veldran 80 26 --keys position
    expect_help_screen +0
    # The row below the display names the note; the notice takes the blank
    # row above it.
    expect_row 24 "this terminal does not report key positions; playing as typed (--keys LAYOUT)"
    expect_row 25 "$(note_line silent)"
    tmux_ send-keys -t veldran q a
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    expect_trace_of_codes 'qa\033'
    ;;
note_line)
    # Below the 80x25 screen, the note sounding, from the dividers veldran
    # wrote; the screen itself stays the program's.
    start_veldran 80 30
    expect_help_screen +0
    expect_row 25 "$(note_line silent)"
    tmux_ send-keys -t veldran h
    expect_row 25 "$(note_line 'A4 440.4 Hz')"
    tmux_ send-keys -t veldran z h
    expect_row 25 "$(note_line 'A3 220.2 Hz')"
    expect_help_screen -1
    tmux_ send-keys -t veldran Space
    expect_row 25 "$(note_line silent)"
    for row in 24 26 27 28 29; do row_is "$row" "" || fail "row $row is not blank: '$(screen_row "$row")'"; done
    wait_for "the cursor behind the indicator" cursor_is 8 13
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    expect_trace_of_codes 'hzh \033'
    ;;
note_line_80x24)
    # No row below the screen: the note takes the last row, which the help
    # screen leaves blank, drawn faint; the program's 24 rows are otherwise
    # its own, and the title stays the user's.
    start_veldran 80 24
    expect_help_screen +0
    expect_row 23 "$(note_line silent)"
    tmux_ send-keys -t veldran h
    expect_row 23 "$(note_line 'A4 440.4 Hz')"
    [[ "$(tmux_ capture-pane -p -e -t veldran | sed -n 24p)" == $'\e[2m  A4 440.4 Hz'* ]] ||
        fail "the note line is not faint: '$(tmux_ capture-pane -p -e -t veldran | sed -n 24p | od -c | head -3)'"
    tmux_ send-keys -t veldran Space
    expect_row 23 "$(note_line silent)"
    expect_help_screen +0
    for row in $(seq 10 22); do row_is "$row" "" || fail "row $row is not blank: '$(screen_row "$row")'"; done
    [ "$(tmux_ capture-pane -p -e -t veldran | head -23 | grep -c $'\e\\[2m')" = 0 ] ||
        fail "the program's rows are drawn faint"
    wait_for "the cursor behind the indicator" cursor_is 8 13
    [ "$(tmux_ display -p -t veldran '#{pane_title}')" = "$(tmux_ display -p -t veldran '#{host}')" ] ||
        fail "the title is '$(tmux_ display -p -t veldran '#{pane_title}')'"
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    expect_trace_of_codes 'h \033'
    ;;
note_in_title)
    # Fewer than 24 rows: the title names the note, and is the user's again
    # once veldran ends.
    title_is() { [ "$(tmux_ display -p -t veldran '#{pane_title}')" = "$1" ]; }
    start_veldran 80 20
    expect_row 1 "${help_rows[1]}"
    wait_for "the title to name no note" title_is "veldran: silent"
    tmux_ send-keys -t veldran h
    wait_for "the title to name A4" title_is "veldran: A4 440.4 Hz"
    for row in $(seq 0 19); do [[ "$(screen_row "$row")" == *Hz* ]] && fail "row $row names the note"; done
    tmux_ send-keys -t veldran Space
    wait_for "the title to name no note" title_is "veldran: silent"
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    title_is "$(tmux_ display -p -t veldran '#{host}')" ||
        fail "the title was not given back: '$(tmux_ display -p -t veldran '#{pane_title}')'"
    ;;
small_terminal)
    start_veldran 30 6
    expect_row 1 "${help_rows[1]}"
    expect_row 4 "${help_rows[4]:0:30}"
    # Row 8 is off this terminal, but the keys still play and shift.
    tmux_ send-keys -t veldran x h
    tmux_ resize-window -t veldran -x 80 -y 24
    expect_help_screen +1
    wait_for "the cursor behind the indicator" cursor_is 8 13
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    ;;
small_terminal_quits)
    # Too small to show the emulated cursor's cell, the terminal shows no
    # cursor while veldran plays, and its own again once veldran ends.
    start_veldran 40 8
    expect_row 1 "${help_rows[1]}"
    wait_for "the cursor hidden" eval '[ "$(tmux_ display -p -t veldran "#{cursor_flag}")" = 0 ]'
    tmux_ send-keys -t veldran Escape
    expect_terminal_restored
    expect_status 0
    ;;
not_a_terminal)
    veldran_ --audio none </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" = 2 ] || fail "exit status $status, expected 2"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "expected one line on standard error, got: $(cat "$work/err")"
    grep -q -- '--headless' "$work/err" || fail "the message does not point to --headless: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "wrote to standard output: $(cat "$work/out")"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
