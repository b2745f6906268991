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

from sms_test_file import write_deliver_file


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
    write_deliver_file(pdu, out, 'An 8-bit message to port %d from %s, as gammu encodes it' % (port, sender))


if __name__ == '__main__':
    main()
