#!/usr/bin/python3
"""Received content for the content window test, built by python3-gammu:

  content_sms.py deliver ringtone|vcard PREFIX NUMBER
      gammu encodes a ringing tone long enough for two concatenated parts (NokiaRingtoneLong),
      or a business card (NokiaVCARD21Long, 7-bit text after its port header, packed here
      again: see `repacked`), each part an SMS-DELIVER from NUMBER written as PREFIX1.sms,
      PREFIX2.sms, ...; their names are printed one a line, last part first.
  content_sms.py check WAV
      measures the notes in the emulator's WAV (runs of 10 ms windows of one pitch) and checks
      that the tune's first notes are a run among them (the message alerts sound in the same
      file): pitch within 5 %, length within 15 % and 30 ms (the natural style's gap ends
      each note early; the file is written as the sound plays).
  content_sms.py stored FOLDER
      checks that the ringing tone's over-the-air bytes (its parts' data joined) are whole in
      one of the flash pages (pmm_page_*) in FOLDER, where the handset keeps its saved state.
"""
import datetime
import os
import sys
import wave
from array import array

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_sms import record  # noqa: E402

import gammu  # noqa: E402

NAMES = ['C', 'E', 'G', 'H']
SEMITONES_FROM_A = {'C': -9, 'E': -5, 'G': -2, 'H': 2}
COUNT = 90
QUARTER_MS = 480  # tempo 125


def tune():
    return [{'Type': 'Note', 'Value': 0, 'Note': NAMES[i % 4], 'Scale': [880, 1760][i % 2],
             'Duration': ['1_4', '1_8'][i % 2], 'DurationSpec': 'NoSpecialDuration', 'Style': 'Natural',
             'Tempo': 125} for i in range(COUNT)]


def expected():
    out = []
    for n in tune():
        hz = n['Scale'] * 2 ** (SEMITONES_FROM_A[n['Note']] / 12)
        out.append((hz, QUARTER_MS if n['Duration'] == '1_4' else QUARTER_MS / 2))
    return out


def ringtone_entry():
    return {'ID': 'NokiaRingtoneLong', 'Ringtone': {'Name': 'Two part', 'AllNotesScale': False, 'Notes': tune()}}


def stored(folder):
    parts = gammu.EncodeSMS({'Class': 1, 'Entries': [ringtone_entry()]})
    ota = b''.join(p['Text'] for p in parts)
    for name in sorted(os.listdir(folder)):
        if name.startswith('pmm_page_'):
            with open(os.path.join(folder, name), 'rb') as f:
                if ota in f.read():
                    print('the tone is in', name)
                    return
    sys.exit('no flash page in %s holds the tone\'s %d bytes' % (folder, len(ota)))


def repacked(pdu, udh, text):
    """The PDU with its 7-bit user data packed again: gammu's encoder puts a header's text two
    bits late (it does not read its own output back), so the header is followed by the fill
    bits that bring the text to a septet boundary, as GSM 03.40 packs it."""
    assert all(32 <= ord(c) < 127 and c not in '@$_[]{}^~|\\`' or c in '\r\n' for c in text)
    fill = (7 - len(udh) * 8 % 7) % 7
    bits = int.from_bytes(udh, 'little')
    at = len(udh) * 8 + fill
    for c in text:
        bits |= ord(c) << at
        at += 7
    ud = bits.to_bytes((at + 7) // 8, 'little')
    udl = (len(udh) * 8 + fill) // 7 + len(text)
    # The user data is the PDU's end: its length octet is udl's and comes right before it.
    start = len(pdu) - 1
    while start >= 0 and not (pdu[start] == udl and pdu[start + 1:start + 1 + len(udh)] == udh):
        start -= 1
    assert start >= 0, 'no user data in the PDU'
    return pdu[:start + 1] + ud


def deliver(kind, prefix, number):
    if kind == 'ringtone':
        entry = ringtone_entry()
    else:
        entry = {'ID': 'NokiaVCARD21Long', 'Phonebook': {'MemoryType': 'ME', 'Location': 1, 'Entries': [
            {'Type': 'Text_Name', 'Value': 'John Smith'}, {'Type': 'Number_Mobile', 'Value': '+447700900123'}]}}
    parts = gammu.EncodeSMS({'Class': 1, 'Entries': [entry]})
    stamp = datetime.datetime(2026, 12, 27, 9, 30, 15)
    paths = []
    for n, part in enumerate(parts, 1):
        sms = dict(part)
        sms.update({'Number': number, 'Type': 'Deliver', 'Folder': 1, 'InboxFolder': 1, 'State': 'UnRead',
                    'Memory': 'ME', 'Location': 0, 'DateTime': stamp, 'SMSCDateTime': stamp,
                    'SMSC': {'Number': '+4917000000', 'Location': 0, 'Validity': 'NA', 'Format': 'Text'}})
        pdu = gammu.EncodePDU(sms, 'Deliver')
        if part['Coding'] == 'Default_No_Compression':
            pdu = repacked(pdu, part['UDH']['Text'] or b'', part['Text'])
        path = '%s%d.sms' % (prefix, n)
        with open(path, 'wb') as f:
            f.write(record(pdu))
        paths.append(path)
    for path in reversed(paths):
        print(path)


def notes_of(pcm, rate):
    window = rate // 100
    runs = []
    for i in range(0, len(pcm) - window + 1, window):
        w = pcm[i:i + window]
        peak = max(abs(s) for s in w)
        first = last = -1.0
        crossings = 0
        for k in range(1, window):
            a, b = w[k - 1], w[k]
            if (a < 0) != (b < 0):
                at = k - 1 + (0 if a == b else a / (a - b))
                if first < 0:
                    first = at
                last = at
                crossings += 1
        if peak < 500 or crossings < 3:
            continue
        hz = (crossings - 1) / 2.0 * rate / (last - first)
        if runs and abs(runs[-1][0] - hz) < 0.025 * hz:
            runs[-1][1] += 10
        else:
            runs.append([hz, 10])
    return [r for r in runs if r[1] >= 30]


def check(path, wanted=8):
    with wave.open(path) as f:
        assert f.getsampwidth() == 2 and f.getnchannels() == 1, 'not 16-bit mono'
        pcm = array('h', f.readframes(f.getnframes()))
        rate = f.getframerate()
    got = notes_of(pcm, rate)
    want = expected()[:wanted]

    def fits(i):
        return all(abs(g[0] - hz) <= 0.05 * hz and abs(g[1] - ms) <= 0.15 * ms + 30
                   for (hz, ms), g in zip(want, got[i:i + wanted]))
    # The message alerts of the arrivals sound in the same file: the tune is a run among them.
    for i in range(len(got) - wanted + 1):
        if fits(i):
            print('tune at note', i, 'of', len(got))
            return
    sys.exit('the tune is not in the WAV; its notes: %s' % ['%.0f Hz %d ms' % (hz, ms) for hz, ms in got[:40]])


if __name__ == '__main__':
    if len(sys.argv) == 5 and sys.argv[1] == 'deliver':
        deliver(*sys.argv[2:])
    elif len(sys.argv) == 3 and sys.argv[1] == 'check':
        check(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == 'stored':
        stored(sys.argv[2])
    else:
        sys.exit(__doc__)
