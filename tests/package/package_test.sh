#!/usr/bin/env bash
# What veldran brings for a Debian system: the manual page against --help,
# the bash completion as bash runs it, and the package scripts/package.sh
# makes, unpacked and run; and the README's synopsis against --help, since
# it is the one list of options written by hand.
#
#   package_test.sh SOURCE_DIR BUILD_DIR CASE
set -uo pipefail

source_dir=$1
build_dir=$2
case_name=$3
veldran=$build_dir/veldran
manual=$build_dir/platform/linux/package/veldran.1
completion=$build_dir/platform/linux/package/veldran.bash
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL ($case_name): $*" >&2
    exit 1
}

# The options a text names, one a line, sorted: every --name it holds.
long_options() {
    grep -oE -- '--[a-z][a-z-]*' | sort -u
}

# What bash's completion offers for a command line given as its words, the
# last being the one completed, one answer a line.  The completion runs as
# bash would run it, in the scratch folder, with veldran as the command.
complete_words() {
    local command=$1
    shift
    (
        cd "$work" || exit 1
        # shellcheck disable=SC1090
        source "$completion"
        COMP_WORDS=("$command" "$@")
        COMP_CWORD=$#
        COMP_LINE="$command $*"
        COMP_POINT=${#COMP_LINE}
        local previous=$command
        [ $# -gt 1 ] && previous=${COMP_WORDS[COMP_CWORD - 1]}
        _veldran "$command" "${COMP_WORDS[COMP_CWORD]}" "$previous"
        printf '%s\n' "${COMPREPLY[@]}"
    )
}

# expect_completion "ANSWERS" WORDS...: the answers, one a line, sorted.
expect_completion() {
    local expected=$1 got
    shift
    got=$(complete_words "$veldran" "$@" | sort)
    [ "$got" = "$(printf '%s\n' "$expected" | tr ' ' '\n' | sed '/^$/d' | sort)" ] ||
        fail "veldran $* <TAB> offers '$(echo $got)', not '$expected'"
}

case "$case_name" in
manual_names_every_option)
    # The page's synopsis and its OPTIONS both name exactly what --help does.
    "$veldran" --help >"$work/help" || fail "veldran --help failed"
    grep -E '^  --' "$work/help" | long_options >"$work/help_options"
    [ "$(wc -l <"$work/help_options")" -ge 10 ] || fail "--help names only: $(cat "$work/help_options")"
    MANWIDTH=200 man -l "$manual" >"$work/page" 2>"$work/man_errors" || fail "man -l failed"
    sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' "$work/page" | long_options >"$work/synopsis_options"
    sed -n '/^OPTIONS/,/^KEYS/p' "$work/page" | grep -E '^       -' | long_options >"$work/page_options"
    for named in synopsis_options page_options; do
        diff "$work/help_options" "$work/$named" >"$work/diff" ||
            fail "--help and the manual's ${named%_options} differ (< help, > manual): $(cat "$work/diff")"
    done
    # What only the manual says about each option is --help's own text.
    grep -q 'write every port access to FILE' "$work/page" || fail "the manual lacks --trace's words"
    grep -qE '^ +-h\|--help' "$work/page" || fail "the manual does not give -h"
    ;;
readme_names_every_option)
    # The README's "Every option" synopsis names exactly what --help does.
    "$veldran" --help | grep -E '^  --' | long_options >"$work/help_options" ||
        fail "veldran --help failed"
    sed -n '/^    veldran \[--/,/^$/p' "$source_dir/README.md" | long_options >"$work/readme_options"
    [ -s "$work/readme_options" ] || fail "README.md has no synopsis beginning '    veldran [--'"
    diff "$work/help_options" "$work/readme_options" >"$work/diff" ||
        fail "--help and README.md's synopsis differ (< help, > README): $(cat "$work/diff")"
    ;;
pitches_are_the_programs)
    # The tables of notes in the manual page and docs/ against what veldran
    # plays: each key's divider as the trace holds it (the first channel's
    # latch byte holds its low four bits, the data byte after it the high
    # six), at octave 0 and, in docs/, at every octave; and the frequency
    # as the chip makes it, 3,579,545 Hz / (32 x divider).
    # dividers_played KEYS: the divider of each note played, one a line.
    dividers_played() {
        printf '%s\033' "$1" | "$veldran" --headless --audio none --trace "$work/trace" ||
            fail "veldran did not play '$1'"
        local direction port value byte low=-1
        while read -r direction port value; do
            [ "$direction $port" = "out c0" ] || continue
            byte=$((16#$value))
            if [ "$byte" -ge 128 ] && [ "$byte" -lt 144 ]; then
                low=$((byte - 128))
            elif [ "$byte" -lt 128 ] && [ "$low" -ge 0 ]; then
                echo $((low + byte * 16))
                low=-1
            else
                low=-1
            fi
        done <"$work/trace"
    }
    keys="A W S E D F T G Y H U J K L"
    expected=$(dividers_played "$(tr -d ' ' <<<"$keys")")
    [ "$(wc -l <<<"$expected")" = 14 ] || fail "the trace holds $(wc -l <<<"$expected") notes, not 14"
    # key divider frequency, one a line, from each table at octave 0.
    from_manual=$(sed -n '/^\.SH PITCHES/,/^\.SH /p' "$manual" |
        awk '$1 ~ /^[A-Z]$/ && $3 ~ /^[0-9]+$/ { print $1, $3, $4 }')
    from_docs=$(awk -F'|' 'NF == 8 && $4 ~ /^ *[0-9]+ *$/ { gsub(/ /, ""); sub(/Hz/, "", $5); print $2, $4, $5 }' \
        "$source_dir/docs/notes-and-dividers.md")
    for table in manual docs; do
        rows=from_$table
        [ "$(cut -d' ' -f1 <<<"${!rows}" | tr '\n' ' ')" = "$keys " ] ||
            fail "the $table's table has the keys '$(cut -d' ' -f1 <<<"${!rows}" | tr '\n' ' ')'"
        [ "$(cut -d' ' -f2 <<<"${!rows}")" = "$expected" ] ||
            fail "the $table's dividers are not those played: $(paste <(cut -d' ' -f2 <<<"${!rows}") <(echo "$expected") | tr '\t\n' ': ')"
        while read -r key divider frequency; do
            [ "$(awk -v d="$divider" 'BEGIN { printf "%.2f", 3579545 / (32 * d) }')" = "$frequency" ] ||
                fail "the $table gives $key ($divider) as $frequency Hz"
        done <<<"${!rows}"
    done
    # The docs' table of octaves: a row per key, a column per octave.
    column=2
    for octave in zzz zz z "" x xx xxx; do
        played=$(dividers_played "$octave$(tr -d ' ' <<<"$keys")")
        written=$(awk -F'|' -v column=$((column + 1)) '
            NF == 10 && $2 ~ /^ *[A-Z] *$/ { value = $column; gsub(/ /, "", value); print value }' \
            "$source_dir/docs/notes-and-dividers.md")
        [ "$written" = "$played" ] ||
            fail "octave '$octave': the docs give $(echo $written), veldran plays $(echo $played)"
        column=$((column + 1))
    done
    ;;
manual_is_clean)
    # groff's every warning, and man's as lintian runs it, say nothing.
    groff -man -ww -z "$manual" >"$work/groff" 2>&1 || fail "groff failed: $(cat "$work/groff")"
    [ -s "$work/groff" ] && fail "groff -man -ww -z says: $(cat "$work/groff")"
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" \
        >/dev/null 2>"$work/man" || fail "man failed: $(cat "$work/man")"
    [ -s "$work/man" ] && fail "man --warnings says: $(cat "$work/man")"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS RECORDINGS 'EXIT STATUS' ENVIRONMENT \
        EXAMPLES 'SEE ALSO'; do
        grep -q "^\.SH $section\$" "$manual" || fail "no section $section"
    done
    version=$("$veldran" --version)
    grep -q "^\.TH VELDRAN 1 .*\"${version}\"" "$manual" || fail "the page's title is not '$version'"
    ;;
completion_options)
    expect_completion "--keys" --k
    expect_completion "--audio --audio-device" --aud
    expect_completion "--audio-device" --audio-
    all=$("$veldran" --help | grep -E '^  --' | long_options | tr '\n' ' ')
    expect_completion "$all" ''
    expect_completion "$all" --headless ''
    expect_completion "" stray
    ;;
completion_values)
    keys="typed position qwertz azerty dvorak colemak"
    expect_completion "$keys" --keys ''
    # bash splits --keys=... at the '=' ...
    expect_completion "$keys" --keys =
    expect_completion "azerty" --keys = az
    expect_completion "position" --headless --keys p
    expect_completion "none sdl" --audio ''
    expect_completion "" --rate ''
    expect_completion "" --buffer 1
    expect_completion "" --title ''
    # ... and where '=' does not split, the answers keep the option.
    expect_completion "--keys=dvorak" --keys=dv
    touch "$work/tune.wav" "$work/tune.vgm" "$work/notes.txt"
    expect_completion "tune.wav tune.vgm" --wav tu
    expect_completion "tune.wav tune.vgm" --vgm = tu
    expect_completion "notes.txt tune.vgm tune.wav" --trace ''
    expect_completion "notes.txt" --screen n
    ;;
completion_devices)
    # The names a veldran gives with --audio-device list, matched as text and
    # handed back quoted: a name is never run or expanded as a pattern.
    cat >"$work/fake-veldran" <<'FAKE'
#!/bin/sh
[ "$1 $2" = "--audio-device list" ] || exit 9
printf '%s\n' 'USB Audio' 'Speaker $(touch ran)' 'Speaker *' 'Headphones'
FAKE
    chmod +x "$work/fake-veldran"
    got=$(complete_words "$work/fake-veldran" --audio-device '' | sort)
    expected=$(printf '%s\n' 'Headphones' 'Speaker\ \$\(touch\ ran\)' 'Speaker\ \*' 'USB\ Audio' list | sort)
    [ "$got" = "$expected" ] || fail "--audio-device <TAB> offers: $got"
    got=$(complete_words "$work/fake-veldran" --audio-device Sp | sort)
    [ "$(wc -l <<<"$got")" = 2 ] || fail "--audio-device Sp<TAB> offers: $got"
    [ -e "$work/ran" ] && fail "a device's name was run"
    # A veldran that cannot list its devices still leaves 'list'.
    got=$(complete_words /bin/false --audio-device '')
    [ "$got" = list ] || fail "with no devices, --audio-device <TAB> offers: $got"
    ;;
installed)
    # cmake --install puts each piece where its reader looks: man finds the
    # page, bash-completion's loader the completion.
    cmake --install "$build_dir" --prefix "$work/prefix" >"$work/log" 2>&1 ||
        fail "cmake --install failed: $(cat "$work/log")"
    MANPATH=$work/prefix/share/man man -w veldran >"$work/where" 2>&1 || fail "man finds no veldran: $(cat "$work/where")"
    [ "$(cat "$work/where")" = "$work/prefix/share/man/man1/veldran.1.gz" ] ||
        fail "man finds $(cat "$work/where")"
    loaded=$(XDG_DATA_DIRS=$work/prefix/share BASH_COMPLETION_USER_DIR=$work/none bash -c '
        source /usr/share/bash-completion/bash_completion
        __load_completion veldran && complete -p veldran') || fail "bash-completion loads nothing for veldran"
    [ "$loaded" = "complete -F _veldran veldran" ] || fail "bash-completion loads: $loaded"
    desktop-file-validate "$work/prefix/share/applications/veldran.desktop" >"$work/desktop" 2>&1
    [ -s "$work/desktop" ] && fail "desktop-file-validate says: $(cat "$work/desktop")"
    grep -q '^Terminal=true$' "$work/prefix/share/applications/veldran.desktop" || fail "not Terminal=true"
    ;;
package)
    # scripts/package.sh on a copy of the sources, started from another
    # folder, as a user would; the package it leaves there unpacked with
    # dpkg-deb and its veldran run from the scratch folder.
    mkdir "$work/src" "$work/out" "$work/root"
    tar -C "$source_dir" --exclude=./build --exclude=node_modules --exclude=.git -cf - . |
        tar -C "$work/src" -xf - || fail "cannot copy the sources"
    (cd "$work/out" && "$work/src/scripts/package.sh" </dev/null >"$work/made" 2>"$work/err") ||
        fail "scripts/package.sh failed: $(cat "$work/err")"
    version=$("$veldran" --version)
    deb=$work/out/veldran_${version#veldran }-1_$(dpkg --print-architecture).deb
    [ "$(cat "$work/made")" = "$deb" ] || fail "package.sh made '$(cat "$work/made")', not $deb"
    [ -f "$deb" ] || fail "no $deb"
    dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x failed"
    for file in usr/bin/veldran usr/share/man/man1/veldran.1.gz usr/share/doc/veldran/copyright \
        usr/share/doc/veldran/changelog.Debian.gz usr/share/bash-completion/completions/veldran; do
        [ -f "$work/root/$file" ] || fail "the package holds no /$file"
    done
    grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        "$work/root/usr/share/doc/veldran/copyright" || fail "the copyright file is not machine-readable"
    got=$("$work/root/usr/bin/veldran" --version) || fail "the packaged veldran does not run"
    [ "$got" = "$version" ] || fail "the packaged veldran says '$got', not '$version'"
    printf 'h \033' | (cd "$work" && "$work/root/usr/bin/veldran" --headless --audio none \
        --trace trace.txt --screen screen.txt) || fail "the packaged veldran --headless failed"
    # h: the A above middle C, divider 254 (0x0FE): 8E 0F, then full volume.
    grep -qx 'out c0 8e' "$work/trace.txt" && grep -qx 'out c0 0f' "$work/trace.txt" ||
        fail "the packaged veldran played no A: $(cat "$work/trace.txt")"
    grep -q 'Octave: +0' "$work/screen.txt" || fail "the packaged veldran drew no help screen"
    dpkg-deb -f "$deb" Depends | grep -q 'libc6' || fail "Depends: $(dpkg-deb -f "$deb" Depends)"
    [ "$(dpkg-deb -f "$deb" Recommends)" = libsdl2-2.0-0 ] || fail "Recommends: $(dpkg-deb -f "$deb" Recommends)"
    # lintian: no errors, and only the warnings the package knows of.
    lintian --fail-on error --suppress-tags initial-upload-closes-no-bugs "$deb" \
        >"$work/lintian" 2>/dev/null || fail "lintian: $(cat "$work/lintian")"
    grep -E '^[EW]:' "$work/lintian" && fail "lintian warns: $(cat "$work/lintian")"
    ;;
*)
    fail "no such case"
    ;;
esac
echo "ok: $case_name"
