#!/usr/bin/env python3
# Peak memory (RSS) of veldran --headless recording every format at once
# (WAV, VGM and MIDI), fed 1, 10 and 30 million keys as fast as standard
# input takes them: the peak should not grow with the keys.  (What waits
# in memory between two syncs grows with the keys a sync interval brings,
# so the smallest run, over within one interval, holds less.)  The keys
# cycle through the notes, both octave keys and SPACE; ESC ends.
#
#   python3 bench/recording_memory.py build/test/veldran
import os
import resource
import subprocess
import sys
import tempfile

binary = sys.argv[1] if len(sys.argv) > 1 else 'build/test/veldran'
pattern = b'asdfghjklwetyu zxhjk xz '


def peak_kb(keys):
    with tempfile.TemporaryDirectory() as folder:
        files = [os.path.join(folder, 'take' + ending) for ending in ('.wav', '.vgm', '.mid')]
        command = [binary, '--headless', '--audio', 'none', '--wav', files[0], '--vgm', files[1],
                   '--mid', files[2]]
        child = subprocess.Popen(command, stdin=subprocess.PIPE)
        block = pattern * (65536 // len(pattern))
        sent = 0
        while sent < keys:
            piece = block[:min(len(block), keys - sent)]
            child.stdin.write(piece)
            sent += len(piece)
        child.stdin.write(b'\x1b')
        child.stdin.close()
        pid, status, usage = os.wait4(child.pid, 0)
        assert os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0, status
        sizes = [os.path.getsize(name) for name in files]
        return usage.ru_maxrss, sizes


for keys in (1000000, 10000000, 30000000):
    kb, sizes = peak_kb(keys)
    print(f'{keys:>9} keys: peak RSS {kb} kB; WAV {sizes[0]} B, VGM {sizes[1]} B, MIDI {sizes[2]} B')
