"""What the SMS checks share: counted comparisons, the probe's line protocol and the verdict."""
import subprocess
import sys

FAILURES = []
CHECKS = [0]


def check(what, got, want):
    CHECKS[0] += 1
    if got != want:
        FAILURES.append("%s: got %r, want %r" % (what, got, want))


def probe(program, lines):
    """The probe's answer lines to its input lines; a failing probe ends the check."""
    out = subprocess.run([program], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        sys.exit("probe failed: %s" % out.stderr[-3000:])
    return out.stdout.splitlines()


def finish():
    for f in FAILURES:
        print(f)
    if FAILURES:
        sys.exit("%d of %d checks failed" % (len(FAILURES), CHECKS[0]))
    print("%d checks agree" % CHECKS[0])
