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
    # sudo only where sudo is installed; else apt-get as root.
    install() { if command -v sudo >/dev/null; then echo "sudo apt-get install $1 adds it"; else echo "apt-get install $1, as root, adds it"; fi; }
    for skipped in "VELDRAN.COM skipped: .*; $(install 'clang nasm mtools')" \
                   "Web page skipped: .*; $(install 'clang lld binaryen [^ ]* esbuild python3')"; do
        [ "$(grep -c "^-- $skipped\$" "$work/out")" = 1 ] ||
            fail "no one line '$skipped' in: $(cat "$work/out")"
    done
    targets=$(cmake --build "$work/build" --target help) || fail "no build to list the targets of"
    grep -qx '\.\.\. veldran' <<<"$targets" || fail "veldran is not a target: $targets"
    grep -q 'veldran_com\|veldran_web' <<<"$targets" && fail "a skipped build left targets: $targets"
    ;;
packages_as_a_user)
    # Not root, a script stops before building and says which packages it
    # lacks of those it needs (a test-only package is not play.sh's
    # business), and the line to run as root: with sudo only where sudo is
    # installed.  dpkg-query is stubbed to find the packages in $work/missing
    # absent; apt-get must never run.  As an ordinary user even where the
    # test runs as root.
    copy_sources
    mkdir -p "$work/src/build/play"
    cp "$build_dir/veldran" "$work/src/build/play/veldran" || fail "no veldran in $build_dir"
    touch "$work/src/build/play/CMakeCache.txt"
    printf '#!/bin/sh\nexit 0\n' | stub cmake
    stub dpkg-query <<STUB
#!/bin/sh
for package; do :; done
grep -qxF "\$package" "$work/missing" && exit 1
printf 'install ok installed'
STUB
    stub apt-get <<STUB
#!/bin/sh
touch "$work/apt-get-ran"
STUB
    # Every program of the machine but sudo, for the rows without it.
    mkdir "$work/no-sudo"
    for program in /usr/local/bin/* /usr/bin/* /bin/*; do
        [ "${program##*/}" = sudo ] || ln -sf "$program" "$work/no-sudo/"
    done
    mkdir "$work/with-sudo"
    printf '#!/bin/sh\nexit 1\n' >"$work/with-sudo/sudo"
    mkdir "$work/caller"
    chmod -R a+rX "$work"
    as_user() {
        if [ "$(id -u)" -eq 0 ]; then
            setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
        else
            "$@"
        fi
    }
    # Each row: script, missing packages, sudo or no-sudo, exit status,
    # then the lines it says, '|' between them.
    while IFS=: read -r script missing sudo status said; do
        printf '%s\n' $missing >"$work/missing"
        path="$work/bin:$work/no-sudo"
        [ "$sudo" = sudo ] && path="$work/bin:$work/with-sudo:$PATH"
        (cd "$work/caller" && as_user env PATH="$path" "$work/src/scripts/$script" --version) \
            </dev/null >"$work/out" 2>"$work/err"
        got=$?
        row="$script missing '$missing' ($sudo)"
        [ "$got" = "$status" ] || fail "$row: exit status $got, not $status: $(cat "$work/err")"
        [ "$(tr '\n' '|' <"$work/err")" = "$said" ] || fail "$row says: $(cat "$work/err"), not: $said"
        [ -e "$work/apt-get-ran" ] && fail "$row: apt-get ran"
    done <<'ROWS'
test.sh:tmux libsdl2-dev:no-sudo:1:scripts/test.sh needs these Debian packages, which are not installed: libsdl2-dev tmux|as root: apt-get install libsdl2-dev tmux|
play.sh:tmux libsdl2-dev:no-sudo:1:scripts/play.sh needs these Debian packages, which are not installed: libsdl2-dev|as root: apt-get install libsdl2-dev|
play.sh:libsdl2-dev cmake:sudo:1:scripts/play.sh needs these Debian packages, which are not installed: cmake libsdl2-dev|install them with: sudo apt-get install cmake libsdl2-dev|
play.sh:tmux:no-sudo:0:
ROWS
    ;;
dos_build_under_an_odd_path)
    # A checkout whose path holds a space, a quote and a dollar sign builds
    # VELDRAN.COM with every file it makes (the map and the listing among
    # them) in its build folder and nothing anywhere else.  Its own scratch
    # folder, whose name has no space: a path cut at its first space stays
    # inside it.
    odd=$(mktemp -d "${TMPDIR:-/tmp}/veldran-dos.XXXXXX")
    trap 'rm -rf "$work" "$odd"' EXIT
    checkout="$odd/my music's \$HOME/veldran"
    mkdir -p "$checkout" "$checkout/build"
    tar -C "$source_dir" --exclude=./build --exclude=node_modules --exclude=.git -cf - . |
        tar -C "$checkout" -xf - || fail "cannot copy the sources"
    touch "$odd/marker"
    sleep 1
    (cd "$checkout" && cmake -S . -B build/dos -DVELDRAN_DOS=ON -DVELDRAN_WEB=OFF &&
        cmake --build build/dos -j 4 --target veldran_com) >"$work/out" 2>&1 ||
        fail "the DOS build failed: $(tail -20 "$work/out")"
    [ -s "$checkout/build/dos/VELDRAN.COM" ] || fail "no VELDRAN.COM"
    [ -n "$(find "$checkout/build/dos" -name VELDRAN.map -size +0)" ] ||
        fail "no VELDRAN.map in the build folder"
    outside=$(find "$odd" -newer "$odd/marker" ! -path "$checkout/build" ! -path "$checkout/build/*")
    [ -z "$outside" ] || fail "the build wrote outside its folder: $outside"
    ;;
test_summary)
    # The closing lines count what passed, failed and was skipped in each
    # build, name each skipped test with its reason, and end with the one
    # line a CI runner reads.  CTest and the build are stubbed: the stub
    # gives each preset's JUnit report (as CTest 3.25 writes it) and status.
    copy_sources
    stub cmake <<'STUB'
#!/bin/sh
[ "$1" = --preset ] && mkdir -p "build/$2"
exit 0
STUB
    stub ctest <<STUB
#!/bin/sh
while [ \$# -gt 0 ]; do
    case "\$1" in
    --preset) preset=\$2; shift ;;
    --output-junit) junit=\$2; shift ;;
    esac
    shift
done
[ -f "$work/\$preset.xml" ] && cp "$work/\$preset.xml" "\$junit"
echo "Total Test time (real) =   1.00 sec"
exit \$(cat "$work/\$preset.status")
STUB
    case_xml() {  # NAME STATUS [SKIP_MESSAGE [OUTPUT]]
        printf '<testcase name="%s" classname="%s" time="0.01" status="%s">' "$1" "$1" "$2"
        [ -n "${3-}" ] && printf '<skipped message="%s"/>' "$3"
        [ -n "${4-}" ] && printf '<system-out>%s</system-out>' "$4"
        printf '</testcase>\n'
    }
    report() { printf '<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)">\n%s</testsuite>\n' "$1"; }
    gtest_skip=$'Running main()\n[ RUN      ] stalled.as_nobody\n/src/tests/recordings/stalled_outputs_test.cpp:357: Skipped\nonly root can give veldran a terminal\nit cannot open\n\n[  SKIPPED ] stalled.as_nobody (0 ms)\n[  PASSED  ] 0 tests.'
    # Each row: the plain and the sanitizer build's reports and statuses,
    # then the closing lines expected, the last of them the runner's.
    scenario() {
        report "$1" >"$work/test.xml"
        echo "$2" >"$work/test.status"
        if [ -n "$3" ]; then report "$3" >"$work/sanitize.xml"; else rm -f "$work/sanitize.xml"; fi
        echo "$4" >"$work/sanitize.status"
        run_from_caller test.sh </dev/null
        echo $? >"$work/test-status"
    }
    expect_closing() {  # EXIT_STATUS LINES...
        local status=$1
        shift
        local expected
        expected=$(printf '%s\n' "$@")
        [ "$(cat "$work/test-status")" = "$status" ] ||
            fail "exit status $(cat "$work/test-status"), not $status: $(cat "$work/out" "$work/err")"
        [ "$(tail -n $# "$work/out")" = "$expected" ] ||
            fail "test.sh ends with: $(tail -n $# "$work/out"), not: $expected"
    }

    scenario "$(case_xml ok run)$(case_xml stalled.as_nobody notrun SKIP_REGULAR_EXPRESSION_MATCHED "$gtest_skip")
$(case_xml terminal_help_screen notrun SKIP_RETURN_CODE=77 $'starting\nno tmux on this machine\n')$(case_xml old disabled)" 0 \
        "$(case_xml ok run)$(case_xml also_ok run)" 0
    expect_closing 0 \
        "plain build (build/test): 1 passed, 0 failed, 3 skipped" \
        "  skipped stalled.as_nobody: only root can give veldran a terminal it cannot open" \
        "  skipped terminal_help_screen: no tmux on this machine" \
        "  skipped old: disabled in this build" \
        "sanitizer build (build/sanitize): 2 passed, 0 failed, 0 skipped" \
        "PASSED: 3 passed, 0 failed, 3 skipped"

    # A test whose fixture failed is "notrun" in the report, but a failure.
    scenario "$(case_xml ok run)" 0 \
        "$(case_xml ok run)$(case_xml broken fail)$(case_xml needs_broken notrun 'Fixture dependency failed')" 8
    expect_closing 1 \
        "plain build (build/test): 1 passed, 0 failed, 0 skipped" \
        "sanitizer build (build/sanitize): 1 passed, 2 failed, 0 skipped" \
        "FAILED: 2 passed, 2 failed, 0 skipped"

    # CTest failed without a report, or with one that shows no failure.
    scenario "$(case_xml ok run)" 8 "" 8
    expect_closing 1 \
        "plain build (build/test): 1 passed, 1 failed, 0 skipped" \
        "sanitizer build (build/sanitize): CTest failed (status 8), no report of its tests (counted as 1 failed)" \
        "FAILED: 1 passed, 2 failed, 0 skipped"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
