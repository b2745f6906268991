#!/usr/bin/python3
"""The desk's SMS side against python3-gammu: SUBMIT PDUs made by gammu go through
ShellSmsSend as the phone's submit records; each SMS file (read here by a reader of our own)
gives a DELIVER PDU that gammu decodes to the same number, coding, header and text; a UCS-2
SMS file delivered back reaches the phone with the submit record's user data unchanged; the
SMS tool's import of the same PDUs gives their fields.

    sms_shell_check.py PROBE
"""
import os
import sys
import tempfile

import gammu

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sms"))
import probe_checks  # noqa: E402
from probe_checks import check, finish  # noqa: E402

PROBE = sys.argv[1]
SIGNATURE = bytes([0x00, 0x73, 0x6D, 0x73, 0x00, 0x01, 0x02, 0x03, 0x00])
CENTRE = {"Location": 0, "Number": "+4917000000", "Format": "Text", "Validity": "NA",
          "DefaultNumber": "", "Class": -1, "Name": ""}



def unstamped(record_hex):
    """A record as hex with its service-centre time stamp zeroed ("-" stays as it is)."""
    if record_hex == "-":
        return record_hex
    r = bytearray(bytes.fromhex(record_hex))
    r[31:38] = bytes(7)
    return r.hex()


def probe(lines):
    return probe_checks.probe(PROBE, lines)


def alphabet(dcs):
    if dcs & 0xEC == 0x00 or dcs & 0xFC == 0xF0:
        return "7bit"
    if dcs & 0xEC == 0x04 or dcs & 0xFC == 0xF4:
        return "8bit"
    if dcs & 0xEC == 0x08 or dcs & 0xF0 == 0xE0:
        return "ucs2"
    return "7bit"


def octets(udl, dcs):
    return (7 * udl + 7) // 8 if alphabet(dcs) == "7bit" else udl


def swapped(fo, dcs, ud):
    """UCS-2 text behind the header with the two bytes of each character exchanged."""
    if alphabet(dcs) != "ucs2":
        return bytes(ud)
    start = ud[0] + 1 if fo & 0x40 and ud else 0
    out = bytearray(ud)
    for i in range(start, len(out) - 1, 2):
        out[i], out[i + 1] = out[i + 1], out[i]
    return bytes(out)


def submit_fields(pdu):
    """A SUBMIT PDU with its centre address, field by field."""
    at = 0
    sc = pdu[:1 + pdu[0]]
    at = len(sc)
    fo, mr = pdu[at], pdu[at + 1]
    at += 2
    digits = pdu[at]
    da = pdu[at:at + 2 + (digits + 1) // 2]
    at += len(da)
    pid, dcs = pdu[at], pdu[at + 1]
    at += 2
    vpf = (fo >> 3) & 3
    at += {0: 0, 2: 1}.get(vpf, 7)
    udl = pdu[at]
    ud = pdu[at + 1:at + 1 + octets(udl, dcs)]
    return dict(sc=sc, fo=fo, mr=mr, da=da, pid=pid, dcs=dcs, udl=udl, ud=ud, tpdu=pdu[len(sc):])


def submit_record(f):
    """The phone's 252-byte submit record of a PDU (UCS-2 text in the phone's byte order)."""
    rec = bytearray(252)
    rec[0] = 2
    rec[1:1 + len(f["sc"])] = f["sc"]
    rec[13], rec[14], rec[15], rec[16], rec[17] = f["fo"], f["mr"], f["pid"], f["dcs"], f["udl"]
    rec[18:18 + len(f["da"])] = f["da"]
    ud = swapped(f["fo"], f["dcs"], f["ud"])
    rec[37:37 + len(ud)] = ud
    return bytes(rec)


def read_sms_file(path):
    data = open(path, "rb").read()
    if len(data) != 263 or data[:9] != SIGNATURE:
        raise ValueError("%s is no SMS file (%d bytes)" % (path, len(data)))
    r = data[9:]
    return dict(sc=r[3:15], fo=r[15], pid=r[16], dcs=r[17], udl=r[18], oa=r[19:31], scts=r[31:38], ud=r[38:254])


def deliver_pdu(rec):
    """A DELIVER PDU from a file's record: the sender's first-octet flags kept, type 0."""
    sc = rec["sc"][:1 + rec["sc"][0]]
    fo = (rec["fo"] & 0xC0) | 0x04
    oa = rec["oa"][:2 + (rec["oa"][0] + 1) // 2]
    return (bytes(sc) + bytes([fo]) + bytes(oa) + bytes([rec["pid"], rec["dcs"]]) + bytes(rec["scts"]) +
            bytes([rec["udl"]]) + bytes(rec["ud"][:octets(rec["udl"], rec["dcs"])]))


def gammu_submit(text, unicode=False, coding=None, udh=None, number="+4930123"):
    buffer = text if isinstance(text, str) else " "
    m = gammu.EncodeSMS({"Class": -1, "Unicode": unicode, "Entries": [{"ID": "Text", "Buffer": buffer}]})[0]
    m.update({"SMSC": CENTRE, "Number": number, "Type": "Submit"})
    if coding is not None:
        m["Coding"] = coding
    if not isinstance(text, str):
        m["Text"] = text
    if udh is not None:
        m["UDH"] = {"Type": "UserUDH", "Text": udh}
    return m, gammu.EncodePDU(m, "Submit")


def main():
    cases = [
        ("7-bit", gammu_submit("Hello from the handset @ 100% \u00e4")),
        ("7-bit header", gammu_submit("Ported text", udh=bytes([6, 5, 4, 0x15, 0x81, 0, 0]))),
        ("8-bit", gammu_submit(b"\x00\x01binary\xff", coding="8bit")),
        ("UCS-2", gammu_submit("\u041f\u0440\u0438\u0432\u0435\u0442 \u4e16\u754c", unicode=True)),
        ("UCS-2 header", gammu_submit("\u00e2\u0416 parts", unicode=True, udh=bytes([5, 0, 3, 0x2A, 2, 1]))),
    ]
    with tempfile.TemporaryDirectory() as folder:
        fields = [submit_fields(pdu) for _, (_, pdu) in cases]
        names = probe(["send %s %s" % (folder, submit_record(f).hex()) for f in fields])
        for i, ((what, (sent, _)), name) in enumerate(zip(cases, names)):
            check(what + " file name", name, os.path.join(folder, "sms%d.sms" % i))
            if not os.path.exists(name):
                continue
            rec = read_sms_file(name)
            got = gammu.DecodePDU(deliver_pdu(rec))
            check(what + " number", got["Number"], sent["Number"])
            check(what + " coding", got["Coding"], sent["Coding"])
            check(what + " header", got["UDH"]["Text"], sent["UDH"]["Text"])
            check(what + " text", got["Text"], sent["Text"])
            check(what + " centre", got["SMSC"]["Number"], CENTRE["Number"])
            check(what + " time zone", rec["scts"][6], 0)
            # Delivered back, the phone gets the text as the handset had sent it.
            back = bytes.fromhex(probe(["deliver " + name])[0])
            f = fields[i]
            n = octets(f["udl"], f["dcs"])
            check(what + " delivered back", back[38:38 + n], submit_record(f)[37:37 + n])
        # The SMS tool's import: the TPDU without its centre, in both cases and across lines.
        lines = []
        for f in fields:
            t = f["tpdu"].hex()
            lines += ["import " + t, "import " + t.upper()]
        imported = probe(lines)
        for i, f in enumerate(fields):
            what = cases[i][0]
            # Each import is stamped with the PC's time (bytes 31-37): two imports may fall in
            # two seconds.
            check(what + " import in both cases", unstamped(imported[2 * i]), unstamped(imported[2 * i + 1]))
            r = bytes.fromhex(imported[2 * i]) if imported[2 * i] != "-" else bytes(254)
            check(what + " import fields", (r[15], r[16], r[17], r[18]), (f["fo"], f["pid"], f["dcs"], f["udl"]))
            check(what + " import originator", r[19:19 + len(f["da"])], f["da"])
            check(what + " import user data", r[38:38 + len(f["ud"])], f["ud"])
            check(what + " import without centre", r[3:15], bytes(12))
    finish()


main()
