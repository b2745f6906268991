#!/usr/bin/python3
"""SMS files for the window tests, through python3-gammu's PDUs.

  sms_pdu_files.py deliver FILE NUMBER DEST_PORT SOURCE_PORT text|binary PAYLOAD
      writes an SMS file delivering a port-addressed message (PAYLOAD is text, or hex for
      binary) from NUMBER: gammu encodes the SMS-DELIVER PDU, whose fields fill the record.
      A DEST_PORT of -1 delivers a plain text without a port header.
  sms_pdu_files.py read FILE
      prints what gammu decodes from a sent SMS file's SMS-SUBMIT: "number N", "ports D S"
      (-1 without a port header), "coding C" and "text T" or "binary HEX".
"""
import datetime
import sys

import gammu

SIGNATURE = bytes([0x00, 0x73, 0x6D, 0x73, 0x00, 0x01, 0x02, 0x03, 0x00])
RECORD = 254


def deliver(path, number, dport, sport, kind, payload):
    udh = bytes([6, 0x05, 0x04, dport >> 8, dport & 255, sport >> 8, sport & 255]) if dport >= 0 else b""
    sms = {"Number": number, "SMSC": {"Number": "+4917000000", "Location": 0, "Validity": "NA", "Format": "Text"},
           "Type": "Deliver", "Class": -1, "Folder": 1, "Location": 0, "InboxFolder": 1, "State": "UnRead",
           "Memory": "ME", "DateTime": datetime.datetime(2026, 12, 27, 9, 30, 15),
           "SMSCDateTime": datetime.datetime(2026, 12, 27, 9, 30, 15),
           "UDH": {"Type": "UserUDH" if udh else "NoUDH", "Text": udh, "ID8bit": -1, "ID16bit": -1, "PartNumber": -1, "AllParts": -1}}
    if kind == "text":
        sms["Coding"], sms["Text"] = "Default_No_Compression", payload
    else:
        sms["Coding"], sms["Text"] = "8bit", bytes.fromhex(payload)
    pdu = gammu.EncodePDU(sms, "Deliver")
    # The PDU: service centre, then first octet, originator, PID, DCS, time stamp, UDL, UD.
    r = bytearray(RECORD)
    sc = 1 + pdu[0]
    r[3:3 + sc] = pdu[:sc]
    at = sc
    r[15] = pdu[at]
    at += 1
    oa = 2 + (pdu[at] + 1) // 2
    r[19:19 + oa] = pdu[at:at + oa]
    at += oa
    r[16], r[17] = pdu[at], pdu[at + 1]
    r[31:38] = pdu[at + 2:at + 9]
    r[18] = pdu[at + 9]
    ud = pdu[at + 10:]
    r[38:38 + len(ud)] = ud
    with open(path, "wb") as f:
        f.write(SIGNATURE + bytes(r))


def submit(path):
    """The SMS of an SMS file the emulator wrote, as python3-gammu decodes it."""
    data = open(path, "rb").read()
    if len(data) != len(SIGNATURE) + RECORD or data[:len(SIGNATURE)] != SIGNATURE:
        sys.exit("not an SMS file: %s" % path)
    r = data[len(SIGNATURE):]
    sc = r[3:4 + r[3]] if r[3] else b"\x00"
    first = r[15]
    da = r[19:21 + (r[19] + 1) // 2]
    vp = {0: b"", 2: b"\x00", 1: bytes(7), 3: bytes(7)}[(first >> 3) & 3]
    dcs, udl = r[17], r[18]
    septets = (dcs & 0x0C) == 0
    n = (udl * 7 + 7) // 8 if septets else udl
    # The submit PDU: first octet and message reference 0, then the destination.
    pdu = bytes(sc) + bytes([first & 0xFD | 0x01, 0]) + da + bytes([r[16], dcs]) + vp + bytes([udl]) + r[38:38 + n]
    return gammu.DecodePDU(pdu)


def read(path):
    sms = submit(path)
    print("number", sms["Number"])
    ports = (-1, -1)
    udh = sms["UDH"]["Text"] or b""
    i = 1
    while i + 1 < len(udh):
        iei, length = udh[i], udh[i + 1]
        v = udh[i + 2:i + 2 + length]
        if iei == 5 and length == 4:
            ports = (v[0] << 8 | v[1], v[2] << 8 | v[3])
        if iei == 4 and length == 2:
            ports = (v[0], v[1])
        i += 2 + length
    print("ports", *ports)
    print("coding", sms["Coding"])
    if sms["Coding"] == "8bit":
        print("binary", bytes(sms["Text"]).hex())
    else:
        print("text", sms["Text"])


if __name__ == "__main__":
    if sys.argv[1] == "deliver":
        deliver(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), sys.argv[6], sys.argv[7])
    else:
        read(sys.argv[2])
