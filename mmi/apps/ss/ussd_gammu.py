#!/usr/bin/python3
"""python3-gammu's 7-bit packing, for ussd_test.

For each argument (a text of the GSM default alphabet, "\\r" written as "~"), prints the user
data of the SMS-SUBMIT PDU gammu encodes from it as hex, then "D " and the text gammu decodes
from those octets again; "done" at the end.
"""
import datetime
import sys

import gammu

SMSC = {"Location": 0, "Number": "+1", "Format": "Text", "Validity": "NA", "DefaultNumber": "",
        "Class": -1, "Name": ""}


def message(text):
    sms = gammu.EncodeSMS({"Class": -1, "Unicode": False, "Entries": [{"ID": "Text", "Buffer": text}]})[0]
    sms.update({"SMSC": SMSC, "Number": "+1", "Type": "Deliver"})
    sms["DateTime"] = sms["SMSCDateTime"] = datetime.datetime(2026, 1, 1)
    return sms


def user_data(text):
    pdu = gammu.EncodePDU(message(text), "Submit")
    pos = 1 + pdu[0]            # service centre address
    first = pdu[pos]
    pos += 2                    # first octet, message reference
    pos += 2 + (pdu[pos] + 1) // 2  # destination address
    pos += 2                    # protocol identifier, coding scheme
    pos += {0: 0, 2: 1}.get((first >> 3) & 3, 7)
    return pdu[pos], bytes(pdu[pos + 1:])


def decode(count, octets):
    template = gammu.EncodePDU(message("a"), "Deliver")
    return gammu.DecodePDU(template[:-2] + bytes([count]) + octets, True)["Text"]


def main():
    for arg in sys.argv[1:]:
        text = arg.replace("~", "\r")
        count, octets = user_data(text)
        print(octets.hex())
        print("D " + decode(count, octets).replace("\r", "~"))
    print("done")


if __name__ == "__main__":
    main()
