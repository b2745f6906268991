"""An SMS-DELIVER PDU as an SMS test file (SMS_MT_STR): its fields in the file's labelled lines,
the addresses and the user data as hex bytes. Shared by the scripts that make test messages."""

ADDRESS_FIELD = 12  # bytes of an address in the test file


def hex_field(data, size):
    data = bytes(data) + bytes(size - len(data))
    return ' '.join('%02X' % b for b in data)


def bits(label, value):
    return ['%s bit %d : %d' % (label, i, (value >> i) & 1) for i in range(8)]


def write_deliver_file(pdu, out, comment):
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
    lines = ['# ' + comment, 'memory_type : 0', 'location : 0', 'pdu_type : 0',
             'sc address flag : 1', 'sc_address : ' + hex_field(pdu[:sc], ADDRESS_FIELD)]
    lines += bits('msg_params', first) + bits('protocol_id', pid) + bits('data_coding_scheme', dcs)
    lines += ['orig address flag : 1', 'orig_address : ' + hex_field(originator, ADDRESS_FIELD),
              'sc_time_stamp : ' + hex_field(stamp, 7), 'data flag : 1', 'user_data_length : %d' % udl,
              'user_data : ' + hex_field(ud, len(ud))]
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')
