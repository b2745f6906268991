"""The handset's SMS records and GSM 03.40 PDUs, field by field.

A PDU here starts with its service-centre address (as gammu.EncodePDU writes it). Records:
- the received record (254 bytes): 0 memory type, 1 location, 2 message type, 3-14 centre
  address, 15 first octet, 16 PID, 17 DCS, 18 UDL, 19-30 originator, 31-37 time stamp, 38 user data;
- the SIM slot (255 bytes): 0 status, 1 type, 2 memory type, 3 location, 4-15 centre address,
  16 on the received record's bytes 15 on;
- the submit record (252 bytes): 0 type 2, 1-12 centre address, 13 first octet, 14 message
  reference, 15 PID, 16 DCS, 17 UDL, 18-29 destination, 30 validity period, 37 user data.
Inside the handset the two bytes of each UCS-2 character of the text are swapped.
"""

RECORD = 254
SLOT = 255
SUBMIT = 252
UDHI = 0x40


def octets_of(udl, dcs):
    return (7 * udl + 7) // 8 if alphabet(dcs) == 0 else udl


def alphabet(dcs):
    if dcs & 0xEC == 0x00:
        return 0
    if dcs & 0xEC == 0x04:
        return 1
    if dcs & 0xEC == 0x08:
        return 3
    if dcs & 0xFC == 0xF0:
        return 0
    if dcs & 0xFC == 0xF4:
        return 1
    if dcs & 0xF0 == 0xE0:
        return 3
    return 0


def swap_text(first_octet, dcs, ud):
    """The user data with the bytes of each UCS-2 character of the text swapped."""
    if alphabet(dcs) != 3:
        return bytes(ud)
    start = ud[0] + 1 if first_octet & UDHI and ud else 0
    out = bytearray(ud)
    for i in range(start, len(out) - 1, 2):
        out[i], out[i + 1] = out[i + 1], out[i]
    return bytes(out)


class Reader:
    def __init__(self, data):
        self.data, self.pos = bytes(data), 0

    def take(self, n):
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def byte(self):
        return self.take(1)[0]


def field(b, width=12):
    return bytes(b) + bytes(width - len(b))


def deliver_pdu_to_record(pdu):
    r = Reader(pdu)
    sc_len = r.byte()
    sc = bytes([sc_len]) + r.take(sc_len)
    fo = r.byte()
    oa_digits = r.byte()
    oa = bytes([oa_digits]) + r.take(1 + (oa_digits + 1) // 2)
    pid, dcs = r.byte(), r.byte()
    scts = r.take(7)
    udl = r.byte()
    ud = r.take(octets_of(udl, dcs))
    rec = bytearray(RECORD)
    rec[2] = 0
    rec[3:15] = field(sc)
    rec[15], rec[16], rec[17], rec[18] = fo, pid, dcs, udl
    rec[19:31] = field(oa)
    rec[31:38] = scts
    ud = swap_text(fo, dcs, ud)
    rec[38:38 + len(ud)] = ud
    return bytes(rec)


def tpdu_fields_of_deliver(pdu):
    """The TPDU fields of a DELIVER PDU in the order the slot holds them from byte 16:
    first octet, PID, DCS, UDL, originator (12), time stamp (7), user data (as the phone holds it)."""
    rec = deliver_pdu_to_record(pdu)
    return rec[15:]


def submit_record_to_pdu(rec):
    rec = bytes(rec)
    assert rec[0] == 2, "not a submit record"
    sc_len = rec[1]
    out = bytearray([sc_len]) + rec[2:2 + sc_len]
    fo, mr, pid, dcs, udl = rec[13], rec[14], rec[15], rec[16], rec[17]
    da_digits = rec[18]
    out += bytes([fo, mr]) + rec[18:18 + 2 + (da_digits + 1) // 2]
    out += bytes([pid, dcs])
    vpf = (fo >> 3) & 3
    if vpf == 2:
        out += rec[30:31]
    elif vpf in (1, 3):
        out += rec[30:37]
    ud = rec[37:37 + octets_of(udl, dcs)]
    out += bytes([udl]) + swap_text(fo, dcs, ud)
    return bytes(out)


def slot_submit_record_to_pdu(slot):
    """A 255-byte slot of a stored submit (type 2) as a SUBMIT PDU: the slot is the submit
    record moved up by three bytes."""
    slot = bytes(slot)
    assert slot[1] == 2, "not a submit slot"
    rec = bytes([2]) + slot[4:4 + SUBMIT - 1]
    return submit_record_to_pdu(rec)
