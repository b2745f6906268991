#!/usr/bin/python3
"""An operator logo SMS as an SMS test file (SMS_MT_STR), made by python3-gammu:

  logo_sms_file.py OUT PICTURE NETWORK SENDER

PICTURE is a 72 x 14 plain PBM; NETWORK the operator's code as gammu writes it ("234 15").
gammu encodes the logo message (port 5506) and its SMS-DELIVER PDU from SENDER; the PDU's
fields fill the test file's labelled lines, the addresses and the user data as hex bytes.
"""
import datetime
import sys

import gammu

from sms_test_file import write_deliver_file


def read_pbm(path):
    tokens = []
    for line in open(path):
        tokens += line.split('#')[0].split()
    assert tokens[0] == 'P1', path
    w, h = int(tokens[1]), int(tokens[2])
    bits = ''.join(tokens[3:])
    return [bits[y * w:(y + 1) * w] for y in range(h)]


def xpm(rows):
    return [('%d %d 2 1' % (len(rows[0]), len(rows))).encode(), b'# c Black', b'. c White'] + \
        [r.replace('1', '#').replace('0', '.').encode() for r in rows]


def main():
    out, picture, network, sender = sys.argv[1:5]
    parts = gammu.EncodeSMS({'Class': 1, 'Entries': [
        {'ID': 'NokiaOperatorLogo', 'Bitmap': [{'Type': 'OperatorLogo', 'NetworkCode': network,
                                                'XPM': xpm(read_pbm(picture))}]}]})
    if len(parts) != 1:
        sys.exit('the logo took %d messages' % len(parts))
    sms = parts[0]
    sms.update({'Number': sender, 'SMSC': {'Number': '+4917000000', 'Location': 0, 'Validity': 'NA',
                                            'Format': 'Text'},
                'Type': 'Deliver', 'Folder': 1, 'Location': 0, 'InboxFolder': 1, 'State': 'UnRead',
                'Memory': 'ME', 'DateTime': datetime.datetime(2026, 12, 27, 9, 30, 15),
                'SMSCDateTime': datetime.datetime(2026, 12, 27, 9, 30, 15)})
    pdu = gammu.EncodePDU(sms, 'Deliver')
    write_deliver_file(pdu, out, 'An operator logo message for network %s from %s, as gammu encodes it' % (network, sender))


if __name__ == '__main__':
    main()
