#!/usr/bin/python3
"""The language package's GSM character table against Python's cp1252 codec and python3-gammu's
GSM alphabet: the 512-byte pair 16 bytes into the 'GSMC' record maps the code page to GSM and
back wherever a character is in both.

    gsm_table_check.py PACKAGE
"""
import struct
import sys

import gammu


def gsmc_record(package):
    pos = 44
    while pos + 20 <= len(package):
        _, length, tag = struct.unpack_from("<III", package, pos)
        if tag == 0:
            break
        if tag == 0x47534D43:  # 'GSMC'
            return package[pos + 20:pos + length]
        pos += length
    sys.exit("no GSMC chunk")


def gsm_char(code):
    """The default alphabet's character of a code, as gammu decodes one septet."""
    enc = gammu.EncodeSMS({"Class": -1, "Unicode": False, "Entries": [{"ID": "Text", "Buffer": "a"}]})[0]
    enc.update({"SMSC": {"Location": 0, "Number": "+1", "Format": "Text", "Validity": "NA", "DefaultNumber": "",
                         "Class": -1, "Name": ""}, "Number": "+1", "Type": "Deliver"})
    import datetime
    enc["DateTime"] = enc["SMSCDateTime"] = datetime.datetime(2026, 1, 1)
    pdu = gammu.EncodePDU(enc, "Deliver")
    return gammu.DecodePDU(pdu[:-2] + bytes([1, code]), True)["Text"]


def main():
    record = gsmc_record(open(sys.argv[1], "rb").read())
    kind, length = struct.unpack_from("<II", record, 0)
    if length < 16 + 512:
        sys.exit("GSMC record too short: %d" % length)
    table = record[16:16 + 512]
    to_gsm, to_local = table[:256], table[256:]
    gsm = {c: gsm_char(c) for c in range(128) if c != 0x1B}
    by_char = {}
    for c, ch in gsm.items():
        by_char.setdefault(ch, c)
    failures = []
    for b in range(1, 256):
        try:
            ch = bytes([b]).decode("cp1252")
        except UnicodeDecodeError:
            continue
        if ch in by_char and to_gsm[b] != by_char[ch]:
            failures.append("code page 0x%02X %r: GSM 0x%02X, want 0x%02X" % (b, ch, to_gsm[b], by_char[ch]))
    for c, ch in gsm.items():
        try:
            want = ch.encode("cp1252")[0]
        except UnicodeEncodeError:
            want = 0x20
        if to_local[c] != want:
            failures.append("GSM 0x%02X %r: code page 0x%02X, want 0x%02X" % (c, ch, to_local[c], want))
    for f in failures:
        print(f)
    if failures:
        sys.exit("%d failures" % len(failures))
    print("the code-page pair agrees")


if __name__ == "__main__":
    main()
