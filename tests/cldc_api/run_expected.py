#!/usr/bin/env python3
"""Runs a program on vmrun and compares what it prints with the output written beside it."""
import argparse
import difflib
import subprocess
import sys


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--vmrun", required=True)
    ap.add_argument("--cp", required=True)
    ap.add_argument("--main", required=True)
    ap.add_argument("--expected", required=True)
    args = ap.parse_args()
    run = subprocess.run([args.vmrun, "-cp", args.cp, args.main], capture_output=True, timeout=120)
    got = run.stdout.decode("latin-1").splitlines(keepends=True)
    with open(args.expected, encoding="latin-1") as f:
        want = f.read().splitlines(keepends=True)
    if run.returncode != 0:
        print("vmrun exited with %d" % run.returncode)
        sys.stdout.write(run.stderr.decode("latin-1"))
    if got != want:
        sys.stdout.writelines(difflib.unified_diff(want, got, "expected", "vmrun"))
    return 0 if run.returncode == 0 and got == want else 1


if __name__ == "__main__":
    sys.exit(main())
