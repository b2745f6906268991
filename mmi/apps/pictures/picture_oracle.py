#!/usr/bin/python3
# python3-gammu as the oracle of the picture message's SMS form: the content (hex on stdin)
# is cut into the 8-bit parts of a concatenated message to port 5514, as the sender sends it,
# and gammu's own decoder prints what a receiving phone reads:
#   "TEXT <the text, UTF-8 hex, or ->" and "PBM <width> <height> <0/1 pixels, rows top down>".
import sys
import gammu

PART = 128


def parts_of(content):
    n = (len(content) + PART - 1) // PART
    parts = []
    for i in range(n):
        data = content[i * PART:(i + 1) * PART]
        udh = bytes([0x0B, 0x05, 0x04, 0x15, 0x8A, 0x00, 0x00, 0x00, 0x03, 0x42, n, i + 1])
        parts.append({'UDH': {'Type': 'NokiaProfileLong', 'Text': udh}, 'Coding': '8bit', 'Text': data,
                      'Class': 1, 'Number': '123', 'MessageReference': 0, 'Type': 'Deliver', 'State': 'UnRead',
                      'Location': 0, 'Folder': 1, 'InboxFolder': 1, 'Memory': 'ME',
                      'SMSC': {'Location': 0, 'Number': '', 'Validity': 'NA', 'Format': 'Text',
                               'DefaultNumber': '', 'Name': ''},
                      'ReplaceMessage': 0, 'RejectDuplicates': False, 'Length': len(data), 'Name': '',
                      'DeliveryStatus': 0})
    return parts


def main():
    content = bytes.fromhex(sys.stdin.read().strip())
    decoded = gammu.DecodeSMS(parts_of(content))
    entry = decoded['Entries'][0]
    assert entry['ID'] == 'NokiaPictureImageLong', entry['ID']
    bitmap = entry['Bitmap'][0]
    print('TEXT', bitmap['Text'].encode('utf-8').hex() or '-')
    xpm = [r.decode() for r in bitmap['XPM']]
    w, h, colours, _ = (int(v) for v in xpm[0].split())
    black = [line[0] for line in xpm[1:1 + colours] if 'None' not in line and 'White' not in line][0]
    rows = xpm[1 + colours:1 + colours + h]
    print('PBM', w, h, ''.join('1' if c == black else '0' for row in rows for c in row))


main()
