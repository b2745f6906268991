#!/usr/bin/python3
"""The SMS codecs against python3-gammu: addresses, 7-bit packing, every GSM code and escape
pair, the national fallback, header elements and text behind a header.

    sms_codec_check.py PROBE
"""
import datetime
import sys
import unicodedata

import gammu

import probe_checks
from probe_checks import check, finish

import sms_records

PROBE = sys.argv[1]
WHEN = datetime.datetime(2026, 7, 26, 9, 33, 30)
CENTRE = {"Location": 0, "Number": "+7090512", "Format": "Text", "Validity": "NA",
          "DefaultNumber": "", "Class": -1, "Name": ""}



def probe(lines):
    return probe_checks.probe(PROBE, lines)


def message(text="", number="+4912345", coding="Default_No_Compression", udh=None, unicode=False):
    entries = [{"ID": "Text", "Buffer": text or " "}]
    m = gammu.EncodeSMS({"Class": -1, "Unicode": unicode, "Entries": entries})[0]
    m.update({"SMSC": CENTRE, "Number": number, "Type": "Deliver", "DateTime": WHEN, "SMSCDateTime": WHEN})
    m["Text"] = text
    m["Coding"] = coding
    if udh is not None:
        m["UDH"] = {"Type": "UserUDH", "Text": udh}
    return m


def gammu_text(pdu):
    # gammu counts an escape pair's two septets as two characters and pads with a zero.
    return gammu.DecodePDU(pdu, True)["Text"].rstrip("\0")


def deliver_pdu(**kw):
    return gammu.EncodePDU(message(**kw), "Deliver")


def addresses():
    numbers = ["12345", "123456", "+4912345", "+7090512", "0", "+1", "98765432109876543210"]
    pdus = [deliver_pdu(text="x", number=n) for n in numbers]
    records = [sms_records.deliver_pdu_to_record(p) for p in pdus]
    got = probe(["tpaddr " + n for n in numbers] + ["scaddr " + n for n in numbers])
    for i, n in enumerate(numbers):
        oa = records[i][19:31]
        check("originator of " + n, got[i], oa[:2 + (oa[0] + 1) // 2].hex().upper())
    # The centre's number through gammu's SMSC field.
    for i, n in enumerate(numbers):
        centre = dict(CENTRE, Number=n)
        m = message(text="x")
        m["SMSC"] = centre
        pdu = gammu.EncodePDU(m, "Deliver")
        check("centre " + n, got[len(numbers) + i], pdu[:1 + pdu[0]].hex().upper())
    # And back to text.
    back = probe(["tptext " + r[19:31].hex() for r in records] + ["sctext " + r[3:15].hex() for r in records])
    for i, n in enumerate(numbers):
        check("originator text " + n, back[i], n)
        check("centre text", back[len(numbers) + i], "+7090512")


def packing_and_alphabet():
    # Every default-alphabet character and escape pair, decoded by gammu from our packing.
    default = [bytes([c]) for c in range(128) if c != 0x1B]
    escape = [bytes([0x1B, c]) for c in (0x65, 0x14, 0x28, 0x29, 0x2F, 0x3C, 0x3D, 0x3E, 0x40)]
    samples = default + escape + [bytes(range(0x20, 0x7F)).replace(b"\x1b", b"")]
    lines = ["pack " + s.hex() for s in samples] + ["gsm2ucs " + s.hex() for s in samples]
    got = probe(lines)
    n = len(samples)
    for i, s in enumerate(samples):
        pdu = bytearray(deliver_pdu(text="a"))
        # Replace the one-septet user data by ours.
        packed = bytes.fromhex(got[i])
        pdu = bytes(pdu[:-2]) + bytes([len(s)]) + packed
        decoded = gammu_text(pdu)
        ours = bytes.fromhex(got[n + i]).decode("utf-16-be") if got[n + i] != "-" else ""
        check("GSM %s" % s.hex(), ours, decoded)
        # And gammu's own packing of that text equals ours.
        ref = deliver_pdu(text=decoded)
        check("packing of %r" % decoded, got[i], ref[-len(packed):].hex().upper() if packed else "-")
    # Our conversion of each decoded character goes back to its codes.
    chars = [gammu_text(bytes(deliver_pdu(text="a")[:-2]) + bytes([len(s)]) + bytes.fromhex(got[i]))
             for i, s in enumerate(samples[:len(default) + len(escape)])]
    back = probe(["ucs2gsm " + c.encode("utf-16-be").hex() for c in chars])
    for i, s in enumerate(samples[:len(default) + len(escape)]):
        check("to GSM %r" % chars[i], back[i], s.hex().upper())


# Characters whose near GSM letter is no decomposition of theirs.
NEAR = {"\u00d7": "*", "\u00d0": "E", "\u00f0": "e", "\u0110": "D", "\u0111": "d", "\u0126": "H", "\u0127": "h",
        "\u0131": "i", "\u013f": "L", "\u0140": "l", "\u0141": "L", "\u0142": "l", "\u0166": "T", "\u0167": "t",
        "\u00de": "w", "\u00fe": "y", "\u00f7": "o", "\u03c2": "\u03a3"}


def near_letter(c):
    """A character's base letter: its decomposition's first character, Greek small letters as
    capitals (the alphabet has only those), Latin letters keeping their case."""
    if c in NEAR:
        return NEAR[c]
    base = unicodedata.normalize("NFD", c)[0]
    if "GREEK" in unicodedata.name(base, ""):
        base = base.upper()
        for latin, greek in zip("ABEHIKMNOPTXYZ", "ΑΒΕΗΙΚΜΝΟΡΤΧΥΖ"):
            if base == greek:
                return latin
    return base


def fallback(alphabet_path):
    pairs = []
    with open(alphabet_path, encoding="utf-8") as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if len(fields) == 3 and fields[0] == "F":
                pairs.append((int(fields[1], 16), chr(int(fields[2], 16))))
    check("fallback pairs", len(pairs), 216)
    got = probe(["ucs2gsm " + c.encode("utf-16-be").hex() for _, c in pairs])
    for i, (code, c) in enumerate(pairs):
        check("fallback U+%04X" % ord(c), got[i], "%02X" % code)
        # The GSM character of that code, as gammu reads it, is the character's near letter.
        pdu = bytes(deliver_pdu(text="a")[:-2]) + bytes([1, code])
        check("near letter of U+%04X" % ord(c), gammu.DecodePDU(pdu, True)["Text"], near_letter(c))
    # Outside every table: a space.
    check("unmapped", probe(["ucs2gsm 4E00"])[0], "20")


def user_data(rec):
    return rec[18], rec[38:38 + sms_records.octets_of(rec[18], rec[17])].hex()


def headers():
    cases = [
        ("concat 8-bit", b"\x00\x03\xa7\x03\x02", "0 3 167,3,2,0,0,0,0,0,0,0"),
        ("ports 16-bit", b"\x05\x04\x15\x81\x00\x00", "5 4 5505,0,0,0,0,0,0,0,0,0"),
        ("concat 16-bit", b"\x08\x04\xbe\xef\x02\x01", "8 4 48879,2,1,0,0,0,0,0,0,0"),
        ("ports 8-bit", b"\x04\x02\xe4\x00", "4 2 228,0,0,0,0,0,0,0,0,0"),
        ("special indication", b"\x01\x02\x01\x05", "1 2 1,5,0,0,0,0,0,0,0,0"),
        ("text formatting", b"\x0a\x03\x00\x05\x10", "10 3 0,5,16,0,0,0,0,0,0,0"),
        ("predefined sound", b"\x0b\x02\x00\x03", "11 2 0,3,0,0,0,0,0,0,0,0"),
    ]
    for name, udh, want in cases:
        for text, coding in (("hello", "Default_No_Compression"), ("hello", "8bit")):
            m = message(text=text if coding != "8bit" else b"hello", coding=coding, udh=bytes([len(udh)]) + udh)
            pdu = gammu.EncodePDU(m, "Deliver")
            rec = sms_records.deliver_pdu_to_record(pdu)
            got = probe(["udh " + rec.hex()])[0]
            check("header %s %s" % (name, coding), got, "1; %s; text 5" % want)
            # Our writer gives gammu's user data: the header element, zero fill bits, the text.
            dcs = "%02X" % rec[17]
            built = bytes.fromhex(probe(["build %s %s %s" % (dcs, (bytes([len(udh)]) + udh).hex(),
                                                           "hello".encode("utf-16-be").hex())])[0])
            check("built header %s %s" % (name, coding), user_data(built), user_data(rec))
    # Two elements in one header, and a UCS-2 text behind them.
    udh = b"\x0b\x05\x04\x15\x81\x00\x00\x00\x03\x09\x03\x01"
    m = message(text="h\u00e9llo \u4e16", coding="Unicode_No_Compression", udh=udh, unicode=True)
    rec = sms_records.deliver_pdu_to_record(gammu.EncodePDU(m, "Deliver"))
    check("two elements", probe(["udh " + rec.hex()])[0],
          "2; 5 4 5505,0,0,0,0,0,0,0,0,0; 0 3 9,3,1,0,0,0,0,0,0,0; text 14")
    built = bytes.fromhex(probe(["build %02X %s %s" % (rec[17], udh.hex(), "h\u00e9llo \u4e16".encode("utf-16-be").hex())])[0])
    check("built UCS-2", user_data(built), user_data(rec))


def main():
    addresses()
    packing_and_alphabet()
    fallback(sys.argv[2])
    headers()
    finish()


if __name__ == "__main__":
    main()
