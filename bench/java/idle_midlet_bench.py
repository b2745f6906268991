#!/usr/bin/env python3
"""What an idle MIDlet costs: the emulator's CPU share with a MIDlet that started and waits,
against the same emulator idle without one, each sampled from /proc over a window after a
warm-up. The goal is under 2% of one core; the exit code is 1 when the difference reaches it.

    idle_midlet_bench.py Z7K4EMU LANGUAGE_PACKAGE IDLE_JAD [SECONDS]
"""
import os
import shutil
import subprocess
import sys
import time

import emulator_folder

GOAL = 2.0
WARM_UP = 6.0


def cpu_seconds(pid):
    with open('/proc/%d/stat' % pid) as f:
        fields = f.read().rsplit(')', 1)[1].split()
    # utime and stime are fields 14 and 15 of the whole line (11 and 12 after the name).
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def share(emu, package, args, seconds):
    work, env = emulator_folder.prepare(package)
    try:
        p = subprocess.Popen([emu] + args, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(WARM_UP)
            if p.poll() is not None:
                sys.exit('the emulator ended during the warm-up')
            c0, t0 = cpu_seconds(p.pid), time.monotonic()
            time.sleep(seconds)
            c1, t1 = cpu_seconds(p.pid), time.monotonic()
        finally:
            p.terminate()
            try:
                p.wait(30)
            except subprocess.TimeoutExpired:
                p.kill()
        return 100.0 * (c1 - c0) / (t1 - t0)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    emu, package, jad = (os.path.abspath(a) for a in sys.argv[1:4])
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    base = share(emu, package, [], seconds)
    midlet = share(emu, package, ['-Xdescriptor', jad], seconds)
    cost = midlet - base
    print('idle emulator: %.2f%% of one core' % base)
    print('with an idle MIDlet: %.2f%% of one core' % midlet)
    print('the MIDlet costs %.2f%% (goal: under %.1f%%): %s' % (cost, GOAL, 'met' if cost < GOAL else 'MISSED'))
    return 0 if cost < GOAL else 1


if __name__ == '__main__':
    sys.exit(main())
