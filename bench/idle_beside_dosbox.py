#!/usr/bin/env python3
# What waiting for a key costs: veldran at its help screen (SDL's dummy
# driver, in a pseudo-terminal) beside DOSBox's PCjr machine at the help
# screen of VELDRAN.COM (headless, under Xvfb), measured in the same run,
# each pinned to a core of its own.  For each: the share of one core its
# threads ran (from /proc/<pid>/task/*/schedstat, in nanoseconds) and how
# often they were switched out (/proc/<pid>/task/*/status), per thread.
#
#   python3 bench/idle_beside_dosbox.py build/test/veldran build/test/VELDRAN.COM [seconds]
import os
import pty
import select
import signal
import subprocess
import sys
import tempfile
import time

veldran = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else 'build/test/veldran')
program = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else 'build/test/VELDRAN.COM')
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
settle_seconds = 3.0  # both past their start, and veldran's stream asleep

# As the DOSBox tests run it: cycles as low as a PCjr's.
dosbox_config = """[sdl]
usescancodes=false
[dosbox]
machine=pcjr
[cpu]
core=normal
cycles=3000
[mixer]
rate=44100
[autoexec]
@echo off
mount c {drive}
c:
echo go > STARTED.TXT
VELDRAN.COM
exit
"""


def pinned_to(core):
    return lambda: os.sched_setaffinity(0, {core})


def start_x_server(scratch):
    read_end, write_end = os.pipe()
    log = open(os.path.join(scratch, 'xvfb.log'), 'w')
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '640x480x24',
                             '-nolisten', 'tcp', '-noreset'], pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    number = b''
    while not number.endswith(b'\n'):
        ready, _, _ = select.select([read_end], [], [], 10)
        if not ready:
            sys.exit('idle_beside_dosbox: Xvfb reported no display')
        number += os.read(read_end, 32)
    os.close(read_end)
    return xvfb, ':' + number.decode().strip()


def start_dosbox(scratch, display, core):
    drive = os.path.join(scratch, 'drive')
    os.mkdir(drive)
    with open(program, 'rb') as source, open(os.path.join(drive, 'VELDRAN.COM'), 'wb') as copy:
        copy.write(source.read())
    config = os.path.join(scratch, 'dosbox.conf')
    with open(config, 'w') as file:
        file.write(dosbox_config.format(drive=drive))
    environment = dict(os.environ, DISPLAY=display, HOME=scratch, SDL_AUDIODRIVER='disk',
                       SDL_DISKAUDIOFILE='/dev/null', SDL_DISKAUDIODELAY='46')
    log = open(os.path.join(scratch, 'dosbox.log'), 'w')
    dosbox = subprocess.Popen(['dosbox', '-conf', config, '-noconsole'], cwd=scratch, env=environment,
                              stdout=log, stderr=log, preexec_fn=pinned_to(core))
    give_up = time.monotonic() + 20
    while not os.path.exists(os.path.join(drive, 'STARTED.TXT')):
        if time.monotonic() > give_up or dosbox.poll() is not None:
            sys.exit('idle_beside_dosbox: DOSBox never reached VELDRAN.COM')
        time.sleep(0.1)
    return dosbox


def start_veldran(scratch, core):
    pid, terminal = pty.fork()
    if pid == 0:
        os.sched_setaffinity(0, {core})
        os.environ.update(SDL_AUDIODRIVER='dummy', HOME=scratch, TERM='xterm')
        os.chdir(scratch)
        os.execv(veldran, [veldran])
    seen = b''
    give_up = time.monotonic() + 10
    while b'ESC = quit' not in seen:
        ready, _, _ = select.select([terminal], [], [], 1)
        if time.monotonic() > give_up:
            sys.exit('idle_beside_dosbox: veldran showed no help screen')
        if ready:
            seen += os.read(terminal, 65536)
    return pid, terminal


def thread_figures(pid):
    """{thread id: (name, nanoseconds run, times switched out)}"""
    figures = {}
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{task}/comm') as file:
                name = file.read().strip()
            with open(f'/proc/{pid}/task/{task}/schedstat') as file:
                run_ns = int(file.read().split()[0])
            switches = 0
            with open(f'/proc/{pid}/task/{task}/status') as file:
                for line in file:
                    if 'ctxt_switches' in line:
                        switches += int(line.split(':')[1])
        except FileNotFoundError:
            continue
        figures[task] = (name, run_ns, switches)
    return figures


def report(what, before, after, elapsed):
    total_ns = total_switches = 0
    parts = []
    for task, (name, run_ns, switches) in sorted(after.items()):
        start = before.get(task, (name, 0, 0))
        ran = run_ns - start[1]
        woke = switches - start[2]
        total_ns += ran
        total_switches += woke
        parts.append(f'{name} {100 * ran / 1e9 / elapsed:.2f} % {woke / elapsed:.0f}/s')
    print(f'{what}: {100 * total_ns / 1e9 / elapsed:.2f} % of a core, {total_switches / elapsed:.0f} '
          f'wakeups a second ({"; ".join(parts)})')


def main():
    cores = sorted(os.sched_getaffinity(0))
    if len(cores) < 2:
        sys.exit('idle_beside_dosbox: needs two cores')
    with tempfile.TemporaryDirectory(prefix='idle_beside_dosbox.') as scratch:
        xvfb, display = start_x_server(scratch)
        dosbox = veldran_pid = None
        try:
            dosbox = start_dosbox(scratch, display, cores[-1])
            veldran_pid, terminal = start_veldran(scratch, cores[-2])
            time.sleep(settle_seconds)
            processes = {'veldran at its help screen (SDL dummy driver)': veldran_pid,
                         "DOSBox's PCjr machine at VELDRAN.COM's help screen": dosbox.pid}
            before = {what: thread_figures(pid) for what, pid in processes.items()}
            start = time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - start
            after = {what: thread_figures(pid) for what, pid in processes.items()}
            print(f'over {elapsed:.1f} s, each on a core of its own:')
            for what in processes:
                report(what, before[what], after[what], elapsed)
            os.write(terminal, b'\x1b')
            os.waitpid(veldran_pid, 0)
            veldran_pid = None
        finally:
            if veldran_pid:
                os.kill(veldran_pid, signal.SIGTERM)
                os.waitpid(veldran_pid, 0)
            if dosbox:
                dosbox.terminate()
                dosbox.wait()
            xvfb.terminate()
            xvfb.wait()


main()
