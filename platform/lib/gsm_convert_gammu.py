#!/usr/bin/python3
"""What python3-gammu makes of the GSM default alphabet, for gsm_convert_test.

Prints "D code ucs2" for every code it decodes from a one-septet message, "E code ucs2" for the
escape followed by a code, and "S ucs2 septet..." for the septets of a default-alphabet PDU it
encodes from each decoded character, and "C byte ucs2" for Python's Windows-1252 codec (the
five bytes it leaves out as the C1 controls); "done" at the end.
"""
import datetime

import gammu

SMSC = {"Location": 0, "Number": "+1", "Format": "Text", "Validity": "NA", "DefaultNumber": "",
        "Class": -1, "Name": ""}


def message(text):
    sms = gammu.EncodeSMS({"Class": -1, "Unicode": False, "Entries": [{"ID": "Text", "Buffer": text}]})[0]
    sms.update({"SMSC": SMSC, "Number": "+1", "Type": "Deliver"})
    sms["DateTime"] = sms["SMSCDateTime"] = datetime.datetime(2026, 1, 1)
    return sms


TEMPLATE = gammu.EncodePDU(message("a"), "Deliver")


def decode(septets):
    packed, bits, held = bytearray(), 0, 0
    for s in septets:
        bits |= s << held
        held += 7
        while held >= 8:
            packed.append(bits & 0xFF)
            bits >>= 8
            held -= 8
    if held:
        packed.append(bits)
    # The template ends in its user-data length and one byte of user data.
    return gammu.DecodePDU(TEMPLATE[:-2] + bytes([len(septets)]) + bytes(packed), True)["Text"]


def encode(text):
    pdu = gammu.EncodePDU(message(text), "Submit")
    pos = 1 + pdu[0]
    first = pdu[pos]
    pos += 2
    pos += 2 + (pdu[pos] + 1) // 2
    pos += 2
    vpf = (first >> 3) & 3
    pos += {0: 0, 2: 1}.get(vpf, 7)
    count = pdu[pos]
    bits = int.from_bytes(pdu[pos + 1:], "little")
    return [(bits >> (7 * i)) & 0x7F for i in range(count)]


def main():
    chars = []
    for code in range(128):
        if code == 0x1B:
            continue
        text = decode([code])
        if len(text) == 1:
            print("D %d %d" % (code, ord(text)))
            chars.append(text)
    for code in range(128):
        text = decode([0x1B, code]).rstrip("\x00")
        if len(text) == 1 and code != 0x1B:
            print("E %d %d" % (code, ord(text)))
            chars.append(text)
    for ch in chars:
        print("S %d %s" % (ord(ch), " ".join(str(s) for s in encode(ch))))
    for b in range(256):
        try:
            print("C %d %d" % (b, ord(bytes([b]).decode("cp1252"))))
        except UnicodeDecodeError:
            print("C %d %d" % (b, b))
    print("done")


if __name__ == "__main__":
    main()
