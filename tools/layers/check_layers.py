#!/usr/bin/env python3
"""Fails when a folder includes a header of a higher layer.

The layers, bottom up: port, host, platform, the MMI framework, then the subsystems that stand on
it (3D engine, object UI toolkit, WAP stack, browser, games, Java runtime, each of which may use the
ones before it), the applications, and the desktop program. tests, tools and bench may include
anything. Every `#include "..."` of a C or C++ file is read; a higher include is reported as
FILE:LINE with both layers' names.
"""
import os
import re
import sys

# (folder prefix, rank); the longest matching prefix wins.
LAYERS = [
    ('port/', 10),
    ('host/', 20),
    ('platform/', 30),
    ('mmi/framework/', 40),
    ('gfx3d/', 50),
    ('objui/', 51),
    ('wap/', 52),
    ('browser/', 53),
    ('games/', 54),
    ('java/', 55),
    ('mmi/apps/', 60),
    ('shell/', 70),
]
EXEMPT = ('tests/', 'tools/', 'bench/', 'build')
SOURCE = re.compile(r'\.(c|cc|cpp|h|hpp|inc)$')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    best = None
    for prefix, rank in LAYERS:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, rank)
    return best


def check(root):
    faults = []
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        rel_folder = '' if rel_folder == '.' else rel_folder + '/'
        dirs[:] = sorted(d for d in dirs
                         if not d.startswith('.') and not (rel_folder + d + '/').startswith(EXEMPT))
        for name in sorted(files):
            if not SOURCE.search(name):
                continue
            rel = rel_folder + name
            own = layer_of(rel)
            if own is None:
                continue
            with open(os.path.join(folder, name), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = layer_of(m.group(1))
                    if target is not None and target[1] > own[1]:
                        faults.append(f'{rel}:{number}: includes "{m.group(1)}": '
                                      f'{own[0]} may not use the higher layer {target[0]}')
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), '..', '..')
    faults = check(os.path.abspath(root))
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} include(s) reach a higher layer; declare a hook or interface in the '
              'lower layer and fill it in from the higher one instead')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
