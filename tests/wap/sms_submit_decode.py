#!/usr/bin/python3
"""The submit records the WDP SMS bearer sent, read by python3-gammu and tshark: one line of
record bytes in hexadecimal per submit on standard input, one line of fields per submit out.

    sms_submit_decode.py SCRATCH_DIR < records

gammu decodes each record's SUBMIT PDU (number, coding, class, user-data text); tshark's
gsm_sms dissector reads the same TPDU (without the centre's address) for the user-data
header: application ports and concatenation, and whether anything is malformed.
"""
import os
import subprocess
import sys

import gammu

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sms"))
import sms_records  # noqa: E402

SCRATCH = sys.argv[1]

records = [bytes.fromhex(line.strip()) for line in sys.stdin if line.strip()]
pdus = [sms_records.submit_record_to_pdu(r) for r in records]

lines = []
for pdu in pdus:
    m = gammu.DecodePDU(pdu, True)
    text = m["Text"]
    if isinstance(text, str):
        text = text.encode("latin-1", "replace")
    lines.append("number=%s coding=%s class=%d length=%d text=%s" % (m["Number"], m["Coding"], m["Class"],
                                                                      m["Length"], text.hex() or "-"))

# tshark: each TPDU as one inbound frame of a user link type dissected as gsm_sms.
hexfile = os.path.join(SCRATCH, "submits.txt")
pcap = os.path.join(SCRATCH, "submits.pcapng")
with open(hexfile, "w") as out:
    for pdu in pdus:
        tpdu = pdu[1 + pdu[0]:]
        out.write("I 000000 " + " ".join("%02x" % b for b in tpdu) + "\n\n")
env = dict(os.environ, HOME=SCRATCH, XDG_CONFIG_HOME=SCRATCH)
subprocess.run(["text2pcap", "-q", "-D", "-l", "147", hexfile, pcap], check=True, timeout=30, env=env,
               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
fields = subprocess.run(
    ["tshark", "-n", "-r", pcap, "-o", 'uat:user_dlts:"User 0 (DLT=147)","gsm_sms","0","","0",""',
     "--disable-protocol", "wsp", "--disable-protocol", "wtp", "-T", "fields", "-E", "separator=|",
     "-e", "gsm_sms.tp-mti", "-e", "gsm_sms.destination_port", "-e", "gsm_sms.originator_port",
     "-e", "gsm_sms.udh.mm.msg_id", "-e", "gsm_sms.udh.mm.msg_parts", "-e", "gsm_sms.udh.mm.msg_part",
     "-e", "_ws.malformed"],
    capture_output=True, text=True, timeout=60, env=env, check=True).stdout.splitlines()
fields = [f for f in fields if f.strip()]
if len(fields) != len(lines):
    sys.exit("tshark read %d frames of %d" % (len(fields), len(lines)))
for line, f in zip(lines, fields):
    mti, dst, src, ref, parts, part, malformed = (f.split("|") + [""] * 7)[:7]
    print("%s dst=%s src=%s ref=%s parts=%s part=%s malformed=%s" % (line, dst or "-", src or "-", ref or "-",
                                                                     parts or "-", part or "-", malformed or "-"))
