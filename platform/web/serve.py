#!/usr/bin/env python3
"""The page's server for scripts/web.sh: the built site on 127.0.0.1.

    serve.py PORT DIRECTORY

The page's address is printed only once the port listens.  A port that
cannot be had is one line on standard error and status 1; Ctrl+C stops the
server quietly.
"""
import errno
import functools
import http.server
import sys
from http import HTTPStatus


ISOLATION = (
    ("Cross-Origin-Opener-Policy", "same-origin"),
    ("Cross-Origin-Embedder-Policy", "require-corp"),
)


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    # Types the page's files need that older Pythons do not know.
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".js": "text/javascript",
        ".wasm": "application/wasm",
        ".webmanifest": "application/manifest+json",
        ".svg": "image/svg+xml",
    }

    def end_headers(self):
        # Every file is checked with the server before a browser uses a
        # copy it kept, so a rebuilt page is the one that loads.
        self.send_header("Cache-Control", "no-cache")
        # Cross-origin isolation, which lets the page hand the sound worklet
        # its writes through shared memory: nothing from another origin can
        # load into the page, nor the page open into another's window.
        for name, value in ISOLATION:
            self.send_header(name, value)
        super().end_headers()

    def send_head(self):
        # A path that can name no file (a NUL byte, %-escapes that are not
        # UTF-8) is the asker's error, answered as one, rather than a
        # traceback here and a connection dropped there.
        try:
            return super().send_head()
        except ValueError:
            self.send_error(HTTPStatus.BAD_REQUEST, "This path can name no file")
            return None


def why_not(error, port):
    if error.errno == errno.EADDRINUSE:
        return f"port {port} is in use by another program"
    if error.errno == errno.EACCES:
        return f"port {port} needs privileges this user lacks"
    return f"cannot listen on port {port}: {error.strerror}"


def main():
    port, directory = int(sys.argv[1]), sys.argv[2]
    handler = functools.partial(SiteHandler, directory=directory)
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
    except OSError as error:
        print(f"web.sh: {why_not(error, port)}; choose another with --port N", file=sys.stderr)
        return 1
    print(f"VELDRAN: http://127.0.0.1:{port}/  (Ctrl+C stops the server)", flush=True)
    with server:
        server.serve_forever()
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(0)
