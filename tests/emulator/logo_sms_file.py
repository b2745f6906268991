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

ADDRESS_FIELD = 12  # bytes of an address in the test file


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


def hex_field(data, size):
    data = bytes(data) + bytes(size - len(data))
    return ' '.join('%02X' % b for b in data)


def bits(label, value):
    return ['%s bit %d : %d' % (label, i, (value >> i) & 1) for i in range(8)]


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
    # The PDU: service centre, first octet, originator, PID, DCS, time stamp, UDL, UD.
    sc = 1 + pdu[0]
    at = sc
    first = pdu[at]
    at += 1
    oa = 2 + (pdu[at] + 1) // 2
    originator = pdu[at:at + oa]
    at += oa
    pid, dcs = pdu[at], pdu[at + 1]
    stamp = pdu[at + 2:at + 9]
    udl = pdu[at + 9]
    ud = pdu[at + 10:]
    lines = ['# An operator logo message for network %s from %s, as gammu encodes it' % (network, sender),
             'memory_type : 0', 'location : 0', 'pdu_type : 0',
             'sc address flag : 1', 'sc_address : ' + hex_field(pdu[:sc], ADDRESS_FIELD)]
    lines += bits('msg_params', first) + bits('protocol_id', pid) + bits('data_coding_scheme', dcs)
    lines += ['orig address flag : 1', 'orig_address : ' + hex_field(originator, ADDRESS_FIELD),
              'sc_time_stamp : ' + hex_field(stamp, 7), 'data flag : 1', 'user_data_length : %d' % udl,
              'user_data : ' + hex_field(ud, len(ud))]
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
