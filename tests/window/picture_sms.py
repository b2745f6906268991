#!/usr/bin/python3
"""A picture message as SMS files, built by python3-gammu:

  picture_sms.py deliver PREFIX NUMBER TEXT PBM
      gammu encodes a picture message (NokiaPictureImageLong: the PBM's picture with TEXT) into
      its concatenated 8-bit parts to port 5514, each an SMS-DELIVER from NUMBER written as
      PREFIX1.sms, PREFIX2.sms, ...; their names are printed, one a line.
  picture_sms.py read FILE...
      gammu links the SMS files the emulator wrote into one message and decodes it as a
      receiving phone does: "number N", "text T" and the picture as "pbm W H" and its rows
      of 0/1.
"""
import datetime
import os
import sys

import gammu

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sms_pdu_files import RECORD, SIGNATURE, submit  # noqa: E402


def read_pbm(path):
    toks = []
    for line in open(path):
        toks += line.split('#')[0].split()
    assert toks[0] == 'P1', path
    w, h = int(toks[1]), int(toks[2])
    bits = ''.join(toks[3:])
    return w, h, [bits[y * w:(y + 1) * w] for y in range(h)]


def record(pdu):
    # The same fields sms_pdu_files.py fills: service centre, first octet, originator, PID,
    # DCS, time stamp, UDL, UD.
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
    return SIGNATURE + bytes(r)


def deliver(prefix, number, text, pbm):
    w, h, rows = read_pbm(pbm)
    xpm = [b'%d %d 2 1' % (w, h), b'# c Black', b'  c White']
    xpm += [row.replace('0', ' ').replace('1', '#').encode() for row in rows]
    parts = gammu.EncodeSMS({'Class': 1, 'Entries': [
        {'ID': 'NokiaPictureImageLong', 'Bitmap': [{'Type': 'PictureImage', 'Text': text, 'XPM': xpm}]}]})
    # gammu's encoder leaves the text out: its item (Latin-1) goes in after the version byte,
    # and the content is cut again into parts of gammu's size under the same header.
    content = b''.join(bytes(part['Text']) for part in parts)
    item = text.encode('latin-1')
    content = content[:1] + bytes([0, len(item) >> 8, len(item) & 0xFF]) + item + content[1:]
    size, udh = len(bytes(parts[0]['Text'])), bytearray(parts[0]['UDH']['Text'])
    count = (len(content) + size - 1) // size
    cut = []
    for i in range(count):
        udh[-2], udh[-1] = count, i + 1
        part = dict(parts[0])
        part['UDH'] = dict(parts[0]['UDH'], Text=bytes(udh), AllParts=count, PartNumber=i + 1)
        part['Text'] = content[i * size:(i + 1) * size]
        part['Length'] = len(part['Text'])
        cut.append(part)
    parts = cut
    stamp = datetime.datetime(2026, 12, 27, 9, 30, 15)
    for n, part in enumerate(parts, 1):
        sms = dict(part)
        sms.update({'Number': number, 'Type': 'Deliver', 'Folder': 1, 'InboxFolder': 1, 'State': 'UnRead',
                    'Memory': 'ME', 'Location': 0, 'DateTime': stamp, 'SMSCDateTime': stamp,
                    'SMSC': {'Number': '+4917000000', 'Location': 0, 'Validity': 'NA', 'Format': 'Text'}})
        path = '%s%d.sms' % (prefix, n)
        with open(path, 'wb') as f:
            f.write(record(gammu.EncodePDU(sms, 'Deliver')))
        print(path)


def read(paths):
    parts = [submit(p) for p in paths]
    linked = gammu.LinkSMS([[p] for p in parts])
    if len(linked) != 1:
        sys.exit('the %d parts make %d messages' % (len(parts), len(linked)))
    decoded = gammu.DecodeSMS(linked[0])
    if decoded is None or decoded['Entries'][0]['ID'] != 'NokiaPictureImageLong':
        sys.exit('not a picture message: %s' % (decoded and decoded['Entries'][0]['ID']))
    bitmap = decoded['Entries'][0]['Bitmap'][0]
    print('number', linked[0][0]['Number'])
    print('text', bitmap['Text'])
    xpm = [r.decode() for r in bitmap['XPM']]
    w, h, colours, _ = (int(v) for v in xpm[0].split())
    black = [line[0] for line in xpm[1:1 + colours] if 'None' not in line and 'White' not in line][0]
    print('pbm', w, h)
    for row in xpm[1 + colours:1 + colours + h]:
        print(''.join('1' if c == black else '0' for c in row))


if __name__ == '__main__':
    if len(sys.argv) == 6 and sys.argv[1] == 'deliver':
        deliver(*sys.argv[2:])
    elif len(sys.argv) >= 3 and sys.argv[1] == 'read':
        read(sys.argv[2:])
    else:
        sys.exit(__doc__)
