#!/usr/bin/env bash
# Builds the web page and serves it on this machine:
#
#   scripts/web.sh [--port N]
#
# then open the address it prints once the server listens.  Installs
# missing Debian packages first when run as root.  Any static file server
# would do: the page needs no special headers.
set -euo pipefail
cd "$(dirname "$0")/.."

port=8080
port_given=
while [ $# -gt 0 ]; do
    case "$1" in
    --port)
        # A second port would quietly win over the first.
        if [ -n "$port_given" ]; then
            echo "web.sh: --port given twice ($port_given, then ${2-nothing}); give it once" >&2
            exit 2
        fi
        # Digits only, no leading zero, at most five of them, so the number
        # is never read as octal nor overflows before it is compared.
        if [ $# -lt 2 ] || ! [[ "$2" =~ ^[1-9][0-9]{0,4}$ ]] || [ "$2" -gt 65535 ]; then
            echo "web.sh: --port needs a whole number from 1 to 65535 without a leading zero, not '${2-}'" >&2
            exit 2
        fi
        port=$2
        port_given=$2
        shift 2
        ;;
    --help|-h)
        echo "usage: scripts/web.sh [--port N]   (default port 8080)"
        exit 0
        ;;
    *)
        echo "web.sh: unknown argument '$1' (usage: scripts/web.sh [--port N])" >&2
        exit 2
        ;;
    esac
done

source scripts/packages.sh
ensure_packages "${veldran_build_packages[@]}" "${veldran_web_packages[@]}"

# build/web is this script's own (CMakePresets.json); the page lands in its web/.
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)" >/dev/null

exec python3 platform/web/serve.py "$port" build/web/web
