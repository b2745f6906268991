#!/usr/bin/python3
"""The SMS subsystem whole: DELIVER PDUs made by python3-gammu, turned into received records,
go in through the driver indication; after the power-down indication "sim_init.sd" holds each
in a SIM slot whose bytes from 16 on are exactly the PDU's TPDU fields.

    sms_store_check.py PROBE
"""
import datetime
import os
import subprocess
import sys
import tempfile

import gammu

from probe_checks import check, finish

import sms_records

PROBE = sys.argv[1]
SMS_SLOTS_AT = 0x1184
SLOT = 255
WHEN = datetime.datetime(2026, 7, 26, 9, 33, 30)
CENTRE = {"Location": 0, "Number": "+7090512", "Format": "Text", "Validity": "NA",
          "DefaultNumber": "", "Class": -1, "Name": ""}



def pdus():
    """(name, PDU) pairs: plain, UCS-2, class 1, 8-bit with ports, and a three-part text."""
    out = []

    def encode(name, text, number, unicode=False, long=False, udh=None, coding=None, cls=-1):
        entries = [{"ID": "ConcatenatedTextLong" if long else "Text", "Buffer": text}]
        for i, m in enumerate(gammu.EncodeSMS({"Class": cls, "Unicode": unicode, "Entries": entries})):
            m.update({"SMSC": CENTRE, "Number": number, "Type": "Deliver", "DateTime": WHEN, "SMSCDateTime": WHEN})
            if udh is not None:
                m["UDH"] = {"Type": "UserUDH", "Text": udh}
            if coding is not None:
                m["Coding"] = coding
                m["Text"] = text.encode("latin-1")
            out.append(("%s %d" % (name, i + 1), gammu.EncodePDU(m, "Deliver")))

    encode("plain", "How are you?", "+4912345")
    encode("ucs2", "Gr\u00fc\u00dfe \u4e16\u754c", "+4412345678", unicode=True)
    encode("class 1", "class one", "12345", cls=1)
    encode("ports", "\x01\x02\x03data", "+4900000", udh=b"\x06\x05\x04\x15\x81\x00\x00", coding="8bit")
    encode("long", "Lorem ipsum dolor sit amet {brace} " * 12, "+4977777", long=True)
    return out


def main():
    messages = pdus()
    # The parts of the long text arrive out of order.
    long_parts = [m for m in messages if m[0].startswith("long")]
    order = [m for m in messages if not m[0].startswith("long")] + long_parts[::-1]
    with tempfile.TemporaryDirectory() as home:
        lines = ["sim " + home]
        records = [(name, sms_records.deliver_pdu_to_record(pdu)) for name, pdu in order]
        lines += ["mt " + rec.hex() for _, rec in records]
        lines.append("powerdown")
        out = subprocess.run([PROBE], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=60)
        if out.returncode != 0:
            sys.exit("probe failed: %s" % out.stderr[-2000:])
        result = out.stdout.splitlines()
        check("scan", result[0], "ready")
        check("stored", result[-2], str(len(records)))
        with open(os.path.join(home, "sim_init.sd"), "rb") as f:
            image = f.read()
    check("image size", len(image), 13832)
    for k, (name, rec) in enumerate(records):
        slot = image[SMS_SLOTS_AT + k * SLOT:SMS_SLOTS_AT + (k + 1) * SLOT]
        check(name + " status", slot[0], 3)
        check(name + " type", slot[1], 0)
        check(name + " location", slot[3], k + 1)
        check(name + " centre", slot[4:16], rec[3:15])
        fields = rec[15:38 + sms_records.octets_of(rec[18], rec[17])]
        check(name + " TPDU fields", slot[16:16 + len(fields)].hex(), fields.hex())
    finish()


if __name__ == "__main__":
    main()
