#!/usr/bin/python3
"""python3-gammu's reading of SMS-SUBMIT PDUs, for simtk_sms_test.

For each argument (a PDU in hex, service centre first), prints one line: the service centre,
the destination, the coding, the class and the text as gammu decodes them, separated by "|";
"done" at the end.
"""
import binascii
import sys

import gammu


def main():
    for arg in sys.argv[1:]:
        sms = gammu.DecodePDU(binascii.unhexlify(arg), SMSC=True)
        print("|".join([sms["SMSC"]["Number"], sms["Number"], sms["Coding"], str(sms["Class"]), sms["Text"]]))
    print("done")


if __name__ == "__main__":
    main()
