#!/usr/bin/python3
"""sms_send_message against python3-gammu: part counts and sizes, each submit record as a
SUBMIT PDU decoded by gammu to the right concatenation header and, linked, to the text; for
texts without escapes the user data equal gammu.EncodeSMS's byte for byte but the reference.

    sms_send_check.py PROBE
"""
import subprocess
import sys

import gammu

from probe_checks import check, finish

import sms_records

PROBE = sys.argv[1]



def send(coding, kind, ports, first_octet, data):
    line = "send %d %d %s %02X %s" % (coding, kind, ports, first_octet, data.hex() if data else "-")
    out = subprocess.run([PROBE], input=line + "\n", capture_output=True, text=True, timeout=60)
    if out.returncode != 0:
        sys.exit("probe failed: %s" % out.stderr[-2000:])
    text = out.stdout.strip()
    return [] if text == "-" else [bytes.fromhex(r) for r in text.split()]


def gammu_parts(text, unicode=False, udh_ports=None):
    entries = [{"ID": "ConcatenatedTextLong", "Buffer": text}]
    return gammu.EncodeSMS({"Class": -1, "Unicode": unicode, "Entries": entries})


def decoded(records):
    return [gammu.DecodePDU(sms_records.submit_record_to_pdu(r), True) for r in records]


def linked_text(messages):
    linked = gammu.LinkSMS([[m] for m in messages])
    texts = []
    for group in linked:
        info = gammu.DecodeSMS(group)
        if info is None:
            texts.append("".join(m["Text"] for m in group))
        else:
            texts.append("".join(e["Buffer"] or "" for e in info["Entries"]))
    return texts


def text_cases():
    cases = [
        ("160 septets", "a" * 160, [160]),
        ("161 septets", "b" * 161, [153, 8]),
        ("escape at 153", "c" * 152 + "{" + "d" * 10, [152, 12]),
        ("three parts", "e" * 400, [153, 153, 94]),
        ("past seven parts", "f" * 1200, [153] * 7),  # the rest is dropped
    ]
    for name, text, sizes in cases:
        records = send(0, 0, "-", 0x31, text.encode("latin-1"))
        check(name + " parts", len(records), len(sizes))
        if len(records) != len(sizes):
            continue
        messages = decoded(records)
        for i, (r, m) in enumerate(zip(records, messages)):
            header = 7 if len(sizes) > 1 else 0
            check("%s part %d size" % (name, i + 1), r[17] - header, sizes[i])
            if len(sizes) > 1:
                check("%s part %d header" % (name, i + 1), (m["UDH"]["Type"], m["UDH"]["PartNumber"],
                                                            m["UDH"]["AllParts"]), ("ConcatenatedMessages", i + 1,
                                                                                    len(sizes)))
            # The status-report request stays on the last part only.
            check("%s part %d report bit" % (name, i + 1), bool(r[13] & 0x20), i + 1 == len(sizes))
        check(name + " text", linked_text(messages), [text[:153 * 7]])
        if "{" not in text and len(text) <= 153 * 7:
            theirs = gammu_parts(text)
            check(name + " gammu parts", len(theirs), len(records))
            for i, (r, t) in enumerate(zip(records, theirs)):
                ours = bytearray(r[37:37 + sms_records.octets_of(r[17], r[16])])
                pdu = gammu.EncodePDU(dict(t, SMSC={"Location": 0, "Number": "+7090512", "Format": "Text",
                                                      "Validity": "NA", "DefaultNumber": "", "Class": -1,
                                                      "Name": ""}, Number="+4912345"))
                got_ud = pdu[-len(ours):] if ours else b""
                want = bytearray(got_ud)
                if len(records) > 1:
                    want[3] = ours[3]  # the reference byte is each side's own
                check("%s part %d user data" % (name, i + 1), bytes(ours), bytes(want))


def ucs2_cases():
    for name, text, sizes in (("70 characters", "\u00e9" * 70, [140]), ("71 characters", "\u4e16" * 71, [134, 8])):
        data = text.encode("utf-16-le")  # host order, as the handset holds UCS-2
        records = send(2, 0, "-", 0x11, data)
        check(name + " parts", len(records), len(sizes))
        if len(records) != len(sizes):
            continue
        header = 6 if len(sizes) > 1 else 0
        for i, r in enumerate(records):
            check("%s part %d octets" % (name, i + 1), r[17] - header, sizes[i])
            check("%s part %d dcs" % (name, i + 1), r[16], 0x08)
        check(name + " text", linked_text(decoded(records)), [text])


def port_cases():
    for name, n, sizes in (("133 octets with ports", 133, [133]), ("134 octets with ports", 134, [128, 6])):
        data = bytes((i * 7) & 0xFF or 1 for i in range(n))
        records = send(3, 5, "5505,0,1", 0x11, data)
        check(name + " parts", len(records), len(sizes))
        if len(records) != len(sizes):
            continue
        header = 7 if len(sizes) == 1 else 12
        got = b""
        for i, r in enumerate(records):
            check("%s part %d octets" % (name, i + 1), r[17] - header, sizes[i])
            check("%s part %d dcs" % (name, i + 1), r[16], 0xF5)
            m = gammu.DecodePDU(sms_records.submit_record_to_pdu(r), True)
            udh = m["UDH"]["Text"]
            check("%s part %d port element" % (name, i + 1), udh[1:7], b"\x05\x04\x15\x81\x00\x00")
            if len(sizes) > 1:
                check("%s part %d concat element" % (name, i + 1), (udh[7:9], udh[10], udh[11]),
                      (b"\x00\x03", len(sizes), i + 1))
            got += m["Text"]
        check(name + " data", got, data)
    # Without a request text the template goes out as it is, one part.
    records = send(0, 0, "-", 0x00, b"")
    check("template parts", len(records), 1)
    if records:
        r = records[0]
        check("template defaults", (r[13], r[30], r[17], r[37:39]), (0x11, 167, 2, b"\xe8\x34"))
        check("template text", gammu.DecodePDU(sms_records.submit_record_to_pdu(r), True)["Text"], "hi")


def main():
    text_cases()
    ucs2_cases()
    port_cases()
    finish()


if __name__ == "__main__":
    main()
