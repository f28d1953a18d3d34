# Sourced by the scripts beside it: makes sure Debian packages are installed.
# As root it installs what is missing; otherwise it names the packages the
# script that asked needs and lacks, prints the apt-get line to run as root
# (with sudo where sudo is installed), and stops.

# Everything a build and a full test run need.
veldran_build_packages=(cmake g++ make pkg-config libsdl2-dev)
# scripts/package.sh: Debian's build flags and dpkg-shlibdeps (dpkg-dev),
# and file, with which CPack finds the binaries to ask it about.
veldran_package_packages=(dpkg-dev file)
# VELDRAN.COM is compiled by clang for its 16-bit MSP430 target, translated
# by a host program of the build, assembled by nasm; it runs in DOSBox.
veldran_dos_packages=(clang nasm dosbox mtools)
# The web page: clang compiles for wasm32 (with compiler-rt's wasm32
# builtins), lld links, binaryen's wasm-opt adds the waiting for keys,
# esbuild minifies the scripts to keep the page within its size;
# scripts/web.sh serves it with python3.
veldran_web_packages=(clang lld binaryen libclang-rt-14-dev-wasm32 esbuild python3)
# tmux drives the terminal tests, clang builds the key decoder's fuzzer,
# libgme (a standard VGM player) plays the VGM logs back; the DOS tests drive
# DOSBox under Xvfb with xdotool (python3 reads its screenshots), nasm builds
# their helper programs, and Node
# runs the instruction check; the web page's tests run in Node and drive
# chromium and Firefox ESR, Firefox playing into a PulseAudio null sink
# (pulseaudio); the Debian package is checked with lintian,
# its desktop entry with desktop-file-validate, its completion with
# bash-completion's loader and its manual page with man and groff; the MIDI
# files are read and the MIDI input's bytes and files made by python3-mido
# and played by fluidsynth with fluid-soundfont-gm, and the WAV's tags by
# mediainfo; clang-format-14 keeps every C++ file in the house's format.
veldran_test_packages=("${veldran_build_packages[@]}" libgtest-dev libbenchmark-dev
                       tmux clang libclang-rt-14-dev libgme-dev
                       "${veldran_dos_packages[@]}" xvfb xdotool
                       "${veldran_web_packages[@]}" chromium firefox-esr nodejs pulseaudio
                       "${veldran_package_packages[@]}" lintian desktop-file-utils
                       bash-completion man-db groff-base
                       python3-mido fluidsynth fluid-soundfont-gm mediainfo clang-format-14)

# npm, when no npm is on PATH.  Node.js from other sources (NodeSource's
# nodejs package) brings its own npm and conflicts with Debian's.
veldran_npm_package() {
    command -v npm >/dev/null 2>&1 || echo npm
}

ensure_packages() {
    local missing=() package
    local asking=scripts/${0##*/}
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "$asking needs these Debian packages, which are not installed: ${missing[*]}" >&2
        if command -v sudo >/dev/null 2>&1; then
            echo "install them with: sudo apt-get install ${missing[*]}" >&2
        else
            echo "as root: apt-get install ${missing[*]}" >&2
        fi
        exit 1
    fi
    echo "Installing the Debian packages $asking needs (and what they depend on)" >&2
    echo "with apt-get: ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    # apt-get's own output only when it fails, where it says why.
    local log
    log=$(mktemp "${TMPDIR:-/tmp}/veldran-apt-XXXXXX")
    if ! { apt-get update -qq && apt-get install -y -qq "${missing[@]}"; } >"$log" 2>&1; then
        cat "$log" >&2
        rm -f "$log"
        echo "apt-get could not install: ${missing[*]}" >&2
        exit 1
    fi
    rm -f "$log"
    echo "Installed ${missing[*]}" >&2
}
