#!/usr/bin/env python3
# How fast veldran starts: from exec to its first screen on a pseudo-terminal
# (SDL's dummy driver, so no sound card is timed), and from exec to exit for
# `--headless --audio none` given ESC.  Python's own fork, pty and exec are
# timed alone too (echo printing the same line, true exiting at once), so
# veldran's share is the difference.
#
#   python3 bench/start_up.py build/play/veldran
import os
import pty
import subprocess
import sys
import time

runs = 20
binary = sys.argv[1] if len(sys.argv) > 1 else 'build/play/veldran'


def first_screen_ms(command=(binary,)):
    start = time.monotonic()
    pid, terminal = pty.fork()
    if pid == 0:
        os.environ['SDL_AUDIODRIVER'] = 'dummy'
        os.execv(command[0], list(command))
    seen = b''
    # The help screen's last line is the last thing of the first frame.
    while b'ESC = quit' not in seen:
        seen += os.read(terminal, 65536)
    elapsed = (time.monotonic() - start) * 1000
    os.write(terminal, b'\x1b')
    os.waitpid(pid, 0)
    os.close(terminal)
    return elapsed


def headless_ms(command=(binary, '--headless', '--audio', 'none')):
    start = time.monotonic()
    subprocess.run(list(command), input=b'\x1b', check=True)
    return (time.monotonic() - start) * 1000


def report(what, times):
    times.sort()
    print(f'{what}: median {times[len(times) // 2]:.1f} ms, slowest {times[-1]:.1f} ms of {len(times)}')


report('exec to the first screen', [first_screen_ms() for _ in range(runs)])
report('the same for echo printing its last line',
       [first_screen_ms(('/bin/echo', 'ESC = quit')) for _ in range(runs)])
report('--headless --audio none, exec to exit', [headless_ms() for _ in range(runs)])
report('the same for true', [headless_ms(('/bin/true',)) for _ in range(runs)])
