#!/usr/bin/python3
"""An 8-bit SMS to an application port as an SMS test file (SMS_MT_STR), made by python3-gammu:

  port_sms_file.py OUT PORT DATA SENDER

DATA is a file whose bytes are the message's data (a vCalendar text, for instance). gammu
encodes the SMS-DELIVER PDU from SENDER with a user-data header naming PORT as destination
(16-bit ports, source 0); the PDU's fields fill the test file's labelled lines, the addresses
and the user data as hex bytes.
"""
import datetime
import sys

import gammu

ADDRESS_FIELD = 12  # bytes of an address in the test file


def hex_field(data, size):
    data = bytes(data) + bytes(size - len(data))
    return ' '.join('%02X' % b for b in data)


def bits(label, value):
    return ['%s bit %d : %d' % (label, i, (value >> i) & 1) for i in range(8)]


def main():
    out, port, data_file, sender = sys.argv[1:5]
    port = int(port)
    data = open(data_file, 'rb').read()
    udh = bytes([6, 5, 4, port >> 8, port & 0xFF, 0, 0])
    if len(data) + len(udh) > 140:
        sys.exit('the data needs more than one message')
    sms = {'Number': sender, 'SMSC': {'Number': '+4917000000', 'Location': 0, 'Validity': 'NA', 'Format': 'Text'},
           'Type': 'Deliver', 'Folder': 1, 'Location': 0, 'InboxFolder': 1, 'State': 'UnRead', 'Memory': 'ME',
           'Class': 1, 'Coding': '8bit', 'Text': data, 'UDH': {'Type': 'UserUDH', 'Text': udh},
           'DateTime': datetime.datetime(2026, 12, 27, 9, 30, 15),
           'SMSCDateTime': datetime.datetime(2026, 12, 27, 9, 30, 15)}
    pdu = gammu.EncodePDU(sms, 'Deliver')
    # gammu must read its own PDU back to the same port and data.
    back = gammu.DecodePDU(pdu, True)
    if back['UDH']['Text'] != udh or back['Text'] != data:
        sys.exit('gammu does not read its PDU back: %r' % back)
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
    lines = ['# An 8-bit message to port %d from %s, as gammu encodes it' % (port, sender),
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
