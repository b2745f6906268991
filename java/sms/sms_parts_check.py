#!/usr/bin/env python3
"""The parts counts of MIDlet payloads against python3-gammu's segmenting (texts) and the
user-data arithmetic of a port-addressed 8-bit message (binary)."""
import subprocess
import sys

import gammu

PROBE = sys.argv[1]


def gammu_parts(text, unicode):
    return len(gammu.EncodeSMS({"Class": -1, "Unicode": unicode,
                                "Entries": [{"ID": "ConcatenatedTextLong", "Buffer": text}]}))


def binary_parts(n):
    # 140 octets of user data; one part carries the 16-bit ports (7 header octets), several the
    # ports and the concatenation (12).
    if n <= 140 - 7:
        return 1
    return -(-n // (140 - 12))


def main():
    cases = []
    for n in (1, 159, 160, 161, 306, 307):
        cases.append((1, "a" * n, gammu_parts("a" * n, False)))
    cases.append((1, "[" * 80, gammu_parts("[" * 80, False)))
    cases.append((1, "[" * 81, gammu_parts("[" * 81, False)))
    for n in (1, 70, 71, 134, 135):
        cases.append((1, "\u0416" * n, gammu_parts("\u0416" * n, True)))
    for n in (1, 133, 134, 256, 257):
        cases.append((2, (bytes(range(256)) * 2)[:n], binary_parts(n)))
    lines = []
    for t, payload, _ in cases:
        data = payload.encode("utf-8") if isinstance(payload, str) else payload
        lines.append("%d %s" % (t, data.hex()))
    out = subprocess.run([PROBE], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True,
                         timeout=60).stdout.split()
    bad = 0
    for (t, payload, want), got in zip(cases, out):
        if int(got) != want:
            bad += 1
            print("type %d, %d units: %s parts, expected %d" % (t, len(payload), got, want))
    if len(out) != len(cases):
        print("the probe answered %d of %d" % (len(out), len(cases)))
        bad += 1
    print("%d cases, %d wrong" % (len(cases), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
