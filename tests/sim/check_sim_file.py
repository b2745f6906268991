#!/usr/bin/env python3
"""Checks the fixed fields of a new SIM image file by offset, from the handset's table.

Usage: check_sim_file.py FILE  -- exit 0 when every field matches, else prints the first
difference and exits 1.
"""
import struct
import sys

data = open(sys.argv[1], 'rb').read()
if len(data) != 13832:
    sys.exit(f'size {len(data)}, not 13832')


def text(offset, width):
    field = data[offset:offset + width]
    return field.split(b'\0', 1)[0].decode('latin-1')


def u16(offset):
    return struct.unpack_from('<H', data, offset)[0]


def u32(offset):
    return struct.unpack_from('<I', data, offset)[0]


checks = [
    ('PIN counter', data[0x2F66], 0), ('PIN', text(0x2F67, 9), '0958'),
    ('PIN2 counter', data[0x2F70], 0), ('PIN2', text(0x2F71, 9), '0958'),
    ('PUK counter', data[0x2F7A], 0), ('PUK', text(0x2F7B, 9), '90817263'),
    ('PUK2 counter', data[0x2F84], 0), ('PUK2', text(0x2F85, 9), '90817263'),
    ('PIN request', data[0x2F8E], 0), ('PIN functions', data[0x2F8F], 1),
    ('ACM line 1', u32(0x2F98), 0), ('ACM line 2', u32(0x2F9C), 0), ('ACM maximum', u32(0x2FA0), 100000),
    ('meter value', u16(0x2FA4), 0x0202), ('meter mode', data[0x2FA6], 2),
    ('line 1 profile', list(struct.unpack_from('<10H', data, 0x2FA8)), [31, 31, 7, 7, 15, 1, 1, 63, 63, 0]),
    ('line 2 profile', list(struct.unpack_from('<10H', data, 0x2FBC)), [31, 31, 7, 7, 15, 1, 1, 63, 63, 0]),
    ('line services', data[0x2FD0:0x2FD4], bytes([1, 0, 0x7F, 0])),
    ('SMS status word', data[0x2FD4:0x2FD8], bytes([1, 0, 0x20, 0])),
    ('voice message flags', u16(0x306E), 0x5555),
    ('reserved 0x3106', data[0x3106:0x3114], bytes([0, 0, 0xFF, 0xFF, 0xFF, 0x0F] + [0] * 8)),
    ('sizes table', data[0x3114:0x3125], bytes.fromhex('0802010101021400000114200000000000')),
    ('unit threshold', data[0x313E], 5), ('reserved 0x313F', data[0x313F:0x3143], bytes([1, 1, 1, 1])),
    ('welcome text', text(0x3143, 20), 'Welcome message'),
    ('line lock', u16(0x3194), 0), ('forwarding flags', u16(0x3196), 0x00AA), ('line selection', u16(0x3198), 3),
    ('languages', data[0x34FA:0x34FC], bytes([1, 1])),
    ('phonebook sizes', data[0x35CA:0x35CE], bytes([50, 16, 21, 0])),
    ('fixed-dialling sizes', data[0x35CE:0x35D2], bytes([20, 16, 21, 0])),
    ('emergency codes', [text(0x35D2 + 7 * i, 7) for i in range(5)], ['', '112', '999', '', '911']),
    ('cell broadcast 0', (u16(0x105E), data[0x1060], data[0x1061]), (200, 0x16, 0xBB)),
    ('cell broadcast 30', (u16(0x105E + 120), data[0x105E + 122], data[0x105E + 123]), (230, 0x16, 0xBB)),
    ('reserved 0x10DE', data[0x10DE:0x10E0], bytes([0, 0xFF])),
    ('SMS parameters', data[0x10E0:0x10E3], bytes([0, 0, 167])),
    ('SMS slots free', all(data[0x1184 + 255 * i] == 0 for i in range(30)), True),
    ('IMSI length bytes', [data[0x319A + 9 * i] for i in range(10)], [8] * 10),
    ('fifth preferred network empty', data[0x31F7 + 12:0x31F7 + 15], b'\xff\xff\xff'),
    ('phonebook records used', sum(1 for i in range(50) if any(data[37 * i:37 * i + 37])), 46),
    ('last byte', data[0x3607], 0),
]
for name, got, want in checks:
    if got != want:
        sys.exit(f'{name}: {got!r}, not {want!r}')
print('SIM file fields match')
