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
build_directories)
    # Each script configures a build directory of its own, so one never
    # changes another's cache (web.sh's VELDRAN_WEB=ON once stayed in
    # play.sh's).  The scripts run on a copy of the sources with the real
    # CMake configuring; building and serving are stubbed, since only the
    # configuration is in question here.
    mkdir "$work/src" "$work/bin"
    tar -C "$source_dir" --exclude=./build --exclude=node_modules --exclude=.git -cf - . |
        tar -C "$work/src" -xf - || fail "cannot copy the sources"
    cat >"$work/bin/cmake" <<STUB
#!/bin/sh
[ "\$1" = --build ] && exit 0
exec $(command -v cmake) "\$@"
STUB
    printf '#!/bin/sh\nexit 0\n' >"$work/bin/python3"
    chmod +x "$work/bin/cmake" "$work/bin/python3"
    run_script() {
        env PATH="$work/bin:$PATH" DISPLAY=:99 "$work/src/scripts/$1" </dev/null \
            >"$work/out" 2>"$work/err"
    }
    cache() {
        sed -n "s/^$2:[A-Z]*=//p" "$work/src/build/$1/CMakeCache.txt"
    }

    run_script play.sh
    [ -f "$work/src/build/play/CMakeCache.txt" ] || fail "play.sh configured no build/play: $(cat "$work/err")"
    grep -q 'build/play/' "$work/err" || fail "play.sh did not say where it configures: $(cat "$work/err")"
    touch "$work/marker"
    run_script web.sh
    [ -f "$work/src/build/web/CMakeCache.txt" ] || fail "web.sh configured no build/web: $(cat "$work/err")"
    run_script dosbox.sh
    [ -f "$work/src/build/dos/CMakeCache.txt" ] || fail "dosbox.sh configured no build/dos: $(cat "$work/err")"
    changed=$(find "$work/src/build/play" -newer "$work/marker" | head -3)
    [ -z "$changed" ] || fail "web.sh or dosbox.sh changed build/play: $changed"
    for build in play:OFF:OFF:OFF web:ON:OFF:OFF dos:OFF:ON:OFF; do
        IFS=: read -r name web dos tests <<<"$build"
        got=$(cache "$name" VELDRAN_WEB):$(cache "$name" VELDRAN_DOS):$(cache "$name" VELDRAN_TESTS)
        [ "$got" = "$web:$dos:$tests" ] ||
            fail "build/$name has VELDRAN_WEB:VELDRAN_DOS:VELDRAN_TESTS $got, not $web:$dos:$tests"
    done
    ;;
plain_configure)
    # A plain configuration needs only veldran's own packages: where the
    # cross tools cannot work (here they are named but absent), VELDRAN.COM
    # and the page are each skipped with one line saying how to add them,
    # and veldran is still there to build.
    cmake -S "$source_dir" -B "$work/build" -DVELDRAN_DOS_CLANG=/nonexistent/clang++ \
        -DVELDRAN_NASM=/nonexistent/nasm -DVELDRAN_WASM_CXX=/nonexistent/clang++ \
        >"$work/out" 2>"$work/err" || fail "the plain configuration failed: $(cat "$work/err")"
    for skipped in 'VELDRAN.COM skipped: .*; sudo apt-get install clang nasm adds it' \
                   'Web page skipped: .*; sudo apt-get install clang lld binaryen [^ ]* adds it'; do
        [ "$(grep -c "^-- $skipped\$" "$work/out")" = 1 ] ||
            fail "no one line '$skipped' in: $(cat "$work/out")"
    done
    targets=$(cmake --build "$work/build" --target help) || fail "no build to list the targets of"
    grep -qx '\.\.\. veldran' <<<"$targets" || fail "veldran is not a target: $targets"
    grep -q 'veldran_com\|veldran_web' <<<"$targets" && fail "a skipped build left targets: $targets"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
