#!/usr/bin/env bash
# Builds the web page and serves it on this machine:
#
#   scripts/web.sh [--port N]
#
# then open the address it prints.  Installs missing Debian packages first
# when run as root.  Any static file server would do: the page needs no
# special headers.
set -euo pipefail
cd "$(dirname "$0")/.."

port=8080
while [ $# -gt 0 ]; do
    case "$1" in
    --port)
        if [ $# -lt 2 ] || ! [[ "$2" =~ ^[0-9]+$ ]] || [ "$2" -lt 1 ] || [ "$2" -gt 65535 ]; then
            echo "web.sh: --port needs a number from 1 to 65535" >&2
            exit 2
        fi
        port=$2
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

echo "VELDRAN: http://127.0.0.1:$port/  (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/web
