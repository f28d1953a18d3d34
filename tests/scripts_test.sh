#!/usr/bin/env bash
# The scripts and the install rule as a newcomer meets them.
#
#   scripts_test.sh SOURCE_DIR BUILD_DIR CASE
set -uo pipefail

source_dir=$1
build_dir=$2
case_name=$3
# With a space in its name, so that every case also checks the scripts'
# quoting of the paths they are given and work out.
work=$(mktemp -d "${TMPDIR:-/tmp}/veldran scripts.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    exit 1
}

# The sources without their builds, in $work/src, for a script to run on
# without touching this checkout.
copy_sources() {
    mkdir "$work/src"
    tar -C "$source_dir" --exclude=./build --exclude=node_modules --exclude=.git -cf - . |
        tar -C "$work/src" -xf - || fail "cannot copy the sources"
}

# A program of that name in $work/bin, ahead of the real one on PATH.
stub() {
    mkdir -p "$work/bin"
    cat >"$work/bin/$1"
    chmod +x "$work/bin/$1"
}

# Runs a script of the copy, named by a relative path, from a folder of the
# caller's outside it, with the stubs on PATH; a take lands there if the
# script starts its program where the caller stands.
run_from_caller() {
    mkdir -p "$work/caller"
    (cd "$work/caller" && env PATH="$work/bin:$PATH" DISPLAY=:99 "../src/scripts/$@") \
        >"$work/out" 2>"$work/err"
}

# Whatever in the copy of the sources is newer than $work/marker.
changed_in_sources() {
    find "$work/src" -newer "$work/marker"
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
    # veldran into the prefix's bin, and what a system keeps beside a
    # program under share: its manual page, completion, desktop entry and
    # icon, licence and changelog; nothing else.
    cmake --install "$build_dir" --prefix "$work/prefix" >"$work/log" 2>&1 ||
        fail "cmake --install failed: $(cat "$work/log")"
    installed=$(cd "$work/prefix" && find . -type f -o -type l | sort | tr '\n' ' ')
    expected="./bin/veldran ./share/applications/veldran.desktop \
./share/bash-completion/completions/veldran ./share/doc/veldran/changelog.Debian.gz \
./share/doc/veldran/copyright ./share/icons/hicolor/scalable/apps/veldran.svg \
./share/man/man1/veldran.1.gz "
    [ "$installed" = "$expected" ] || fail "installed: $installed"
    version=$("$work/prefix/bin/veldran" --version) || fail "the installed veldran does not run"
    [[ "$version" == "veldran "* ]] || fail "the installed veldran says '$version'"
    ;;
install_after_play)
    # The README's way onto the PATH: scripts/play.sh's build (its preset),
    # then `cmake --install build/play`, which installs the manual page and
    # the completion too, so the preset must build them.
    copy_sources
    (cd "$work/src" && cmake --preset play && cmake --build --preset play -j 6) >"$work/log" 2>&1 ||
        fail "the play build failed: $(tail -5 "$work/log")"
    cmake --install "$work/src/build/play" --prefix "$work/prefix" >"$work/log" 2>&1 ||
        fail "cmake --install build/play failed: $(cat "$work/log")"
    for file in bin/veldran share/man/man1/veldran.1.gz share/bash-completion/completions/veldran; do
        [ -s "$work/prefix/$file" ] || fail "cmake --install build/play installed no $file"
    done
    ;;
build_directories)
    # Each script configures a build directory of its own, so one never
    # changes another's cache (web.sh's VELDRAN_WEB=ON once stayed in
    # play.sh's).  The scripts run on a copy of the sources with the real
    # CMake configuring; building and serving are stubbed, since only the
    # configuration is in question here.
    copy_sources
    stub cmake <<STUB
#!/bin/sh
[ "\$1" = --build ] && exit 0
exec "$(command -v cmake)" "\$@"
STUB
    printf '#!/bin/sh\nexit 0\n' | stub python3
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
play_where_the_user_is)
    # play.sh builds in the checkout but runs veldran in the caller's
    # folder: a take named relatively lands there, and the checkout gains
    # nothing.  The build is stubbed; this build's veldran stands in for it.
    copy_sources
    mkdir -p "$work/src/build/play"
    cp "$build_dir/veldran" "$work/src/build/play/veldran" || fail "no veldran in $build_dir"
    touch "$work/src/build/play/CMakeCache.txt"
    printf '#!/bin/sh\nexit 0\n' | stub cmake
    touch "$work/marker"
    printf 'h\033' | run_from_caller play.sh --headless --audio none --wav tune.wav --vgm tune.vgm ||
        fail "play.sh failed: $(cat "$work/err")"
    for take in tune.wav tune.vgm; do
        [ -s "$work/caller/$take" ] || fail "no $take in the caller's folder: $(ls -A "$work/caller")"
    done
    [ -z "$(changed_in_sources)" ] || fail "play.sh wrote into the checkout: $(changed_in_sources)"
    ;;
dosbox_where_the_user_is)
    # dosbox.sh starts DOSBox in the caller's folder with its captures
    # there, and says where at the start.  The build and DOSBox are stubbed;
    # the stub keeps where it ran and the configuration it was given.
    copy_sources
    mkdir -p "$work/src/build/dos"
    echo 'not a program' >"$work/src/build/dos/VELDRAN.COM"
    printf '#!/bin/sh\nexit 0\n' | stub cmake
    stub dosbox <<STUB
#!/bin/sh
pwd >"$work/dosbox-ran-in"
cp "\$2" "$work/dosbox.conf"
STUB
    touch "$work/marker"
    run_from_caller dosbox.sh </dev/null || fail "dosbox.sh failed: $(cat "$work/err")"
    [ "$(cat "$work/dosbox-ran-in")" = "$work/caller" ] ||
        fail "DOSBox ran in $(cat "$work/dosbox-ran-in"), not the caller's folder"
    grep -qxF "captures=$work/caller/capture" "$work/dosbox.conf" ||
        fail "the captures do not go to the caller's folder: $(cat "$work/dosbox.conf")"
    grep -qF "captures (Ctrl+F5 a picture, Ctrl+F6 the sound) go to $work/caller/capture/" "$work/err" ||
        fail "dosbox.sh did not say where the captures go: $(cat "$work/err")"
    [ -z "$(changed_in_sources)" ] || fail "dosbox.sh wrote into the checkout: $(changed_in_sources)"
    ;;
dosbox_disk)
    # --disk starts DOSBox with a copy of the floppy image as drive A: and
    # runs the program from there; the build's image is left as it was.
    copy_sources
    mkdir -p "$work/src/build/dos"
    printf 'not a disk' >"$work/src/build/dos/veldran.img"
    printf '#!/bin/sh\nexit 0\n' | stub cmake
    stub dosbox <<STUB
#!/bin/sh
cp "\$2" "$work/dosbox.conf"
image=\$(sed -n 's/^imgmount a "\\(.*\\)" -t floppy\$/\\1/p' "\$2")
cmp -s "\$image" "$work/src/build/dos/veldran.img" && echo same >"$work/mounted"
echo changed >"\$image"
echo "\$*" >"$work/dosbox-arguments"
STUB
    run_from_caller dosbox.sh --disk -fullscreen </dev/null || fail "dosbox.sh --disk failed: $(cat "$work/err")"
    [ "$(cat "$work/mounted" 2>/dev/null)" = same ] ||
        fail "DOSBox was not given the image as drive A: $(cat "$work/dosbox.conf")"
    sed -n '/^\[autoexec\]/,$p' "$work/dosbox.conf" | tail -n +3 >"$work/started"
    [ "$(cat "$work/started")" = $'a:\nVELDRAN.COM' ] ||
        fail "the program does not start from A: $(cat "$work/dosbox.conf")"
    [ "$(cat "$work/src/build/dos/veldran.img")" = 'not a disk' ] || fail "the build's image was changed"
    grep -q -- ' -fullscreen$' "$work/dosbox-arguments" || fail "dosbox got: $(cat "$work/dosbox-arguments")"
    ;;
plain_configure)
    # A plain configuration needs only veldran's own packages: where the
    # cross tools cannot work (here they are named but absent), VELDRAN.COM
    # and the page are each skipped with one line saying how to add them,
    # and veldran is still there to build.
    cmake -S "$source_dir" -B "$work/build" -DVELDRAN_DOS_CLANG=/nonexistent/clang++ \
        -DVELDRAN_NASM=/nonexistent/nasm -DVELDRAN_WASM_CXX=/nonexistent/clang++ \
        >"$work/out" 2>"$work/err" || fail "the plain configuration failed: $(cat "$work/err")"
    for skipped in 'VELDRAN.COM skipped: .*; sudo apt-get install clang nasm mtools adds it' \
                   'Web page skipped: .*; sudo apt-get install clang lld binaryen [^ ]* esbuild python3 adds it'; do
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
