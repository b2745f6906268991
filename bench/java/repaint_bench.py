#!/usr/bin/env python3
"""How fast a Canvas reaches the UI sink: a MIDlet that repaints in a loop (repaint and
serviceRepaints, a fill and a string per frame) runs headless with the remote user interface,
and over a window after a warm-up the bench counts the new LCD frames that arrive per 24 ms
kernel tick (goal: at least one), then presses a key again and again and measures the time from
the press to the first frame that shows the MIDlet's answer (goal: under 50 ms). Both figures
are reported; the exit code is 1 when a goal is missed.

    repaint_bench.py Z7K4EMU LANGUAGE_PACKAGE REPAINT_JAD [SECONDS]
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import time

import emulator_folder

TICK_MS = 24.0
FRAMES_PER_TICK_GOAL = 1.0
LATENCY_GOAL_MS = 50.0
WARM_UP = 6.0
PRESSES = 20
KEY_5 = 5
WIDTH = 96


def free_port(address):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind((address, 0))
        return s.getsockname()[1]


def marked(frame):
    """The MIDlet's answer to a key: the 8 x 8 box at the top left is black."""
    return len(frame) >= WIDTH and all(b == 0xFF for b in frame[0:8])


def frames(sock, until):
    while True:
        left = until - time.monotonic()
        if left <= 0:
            return
        sock.settimeout(left)
        try:
            data = sock.recv(20000)
        except socket.timeout:
            return
        if data and data[0] == 3:
            yield time.monotonic(), data[1:]


def main():
    emu, package, jad = (os.path.abspath(a) for a in sys.argv[1:4])
    seconds = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    work, env = emulator_folder.prepare(package)
    try:
        port = free_port('127.0.0.2')
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.bind(('127.0.0.2', port))
        args = [emu, '-uiport', str(port), '-pswsimport', str(free_port('127.0.0.1')), '-remoteaddress', '127.0.0.2',
                '-Xdescriptor', jad]
        p = subprocess.Popen(args, cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in frames(sock, time.monotonic() + WARM_UP):
                pass
            if p.poll() is not None:
                sys.exit('the emulator ended during the warm-up')
            start, count, last = time.monotonic(), 0, None
            for _, frame in frames(sock, start + seconds):
                if frame != last:
                    count += 1
                    last = frame
            per_tick = count / (seconds * 1000.0 / TICK_MS)

            latencies = []
            emulator = ('127.0.0.1', port)
            for _ in range(PRESSES):
                sent = time.monotonic()
                sock.sendto(bytes([1, KEY_5, 1]), emulator)
                for at, frame in frames(sock, sent + 2.0):
                    if marked(frame):
                        latencies.append((at - sent) * 1000.0)
                        break
                sock.sendto(bytes([1, KEY_5, 0]), emulator)
                for _, frame in frames(sock, time.monotonic() + 2.0):
                    if not marked(frame):
                        break
        finally:
            p.terminate()
            try:
                p.wait(30)
            except subprocess.TimeoutExpired:
                p.kill()
            sock.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    frames_met = per_tick >= FRAMES_PER_TICK_GOAL
    print('new LCD frames: %d in %.1f s, %.2f per %.0f ms tick (goal: at least %.1f): %s'
          % (count, seconds, per_tick, TICK_MS, FRAMES_PER_TICK_GOAL, 'met' if frames_met else 'MISSED'))
    if not latencies:
        print('key to frame: no press reached a changed frame: MISSED')
        return 1
    worst = max(latencies)
    latency_met = worst < LATENCY_GOAL_MS
    print('key to frame over %d of %d presses: median %.1f ms, worst %.1f ms (goal: under %.0f ms): %s'
          % (len(latencies), PRESSES, statistics.median(latencies), worst, LATENCY_GOAL_MS,
             'met' if latency_met else 'MISSED'))
    return 0 if frames_met and latency_met and len(latencies) == PRESSES else 1


if __name__ == '__main__':
    sys.exit(main())
