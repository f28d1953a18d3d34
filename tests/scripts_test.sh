#!/usr/bin/env bash
# The scripts and the install rule as a newcomer meets them.
#
#   scripts_test.sh SOURCE_DIR BUILD_DIR CASE
set -uo pipefail

source_dir=$1
build_dir=$2
case_name=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    exit 1
}

case "$case_name" in
dosbox_without_display)
    # Told at once, in one line, before anything is installed or built.
    timeout -k 5 60 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$source_dir/scripts/dosbox.sh" \
        </dev/null >"$work/out" 2>"$work/err"
    status=$?
    [ "$status" -ne 0 ] || fail "exit status 0"
    [ "$(wc -l <"$work/err")" = 1 ] || fail "expected one line on standard error, got: $(cat "$work/err")"
    grep -q 'DOSBox needs a graphical display' "$work/err" || fail "says: $(cat "$work/err")"
    [ -s "$work/out" ] && fail "wrote to standard output: $(cat "$work/out")"
    ;;
install)
    # veldran, and only veldran, into the prefix's bin.
    cmake --install "$build_dir" --prefix "$work/prefix" >"$work/log" 2>&1 ||
        fail "cmake --install failed: $(cat "$work/log")"
    installed=$(cd "$work/prefix" && find . -type f -o -type l)
    [ "$installed" = "./bin/veldran" ] || fail "installed: $installed"
    version=$("$work/prefix/bin/veldran" --version) || fail "the installed veldran does not run"
    [[ "$version" == "veldran "* ]] || fail "the installed veldran says '$version'"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
