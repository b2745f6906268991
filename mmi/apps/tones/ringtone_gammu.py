#!/usr/bin/python3
# Ringing tones encoded by python3-gammu into the over-the-air stream, each printed with the
# notes gammu reads back from that stream:
#   CASE <name> <stream hex> <title>
#   NOTE <note value 0-12> <scale 0-3> <duration code 0-5> <specifier 0-3> <style 0-2> <tempo bpm>
import random
import gammu

NOTES = ['Pause', 'C', 'Cis', 'D', 'Dis', 'E', 'F', 'Fis', 'G', 'Gis', 'A', 'Ais', 'H']
SCALES = [440, 880, 1760, 3520]
DURATIONS = ['Full', '1_2', '1_4', '1_8', '1_16', '1_32']
SPECS = ['NoSpecialDuration', 'DottedNote', 'DoubleDottedNote', 'Length_2_3']
STYLES = ['Natural', 'Continuous', 'Staccato']


def note(value, scale, duration, spec=0, style=0, tempo=125):
    return {'Type': 'Note', 'Value': 0, 'Note': NOTES[value], 'Scale': SCALES[scale],
            'Duration': DURATIONS[duration], 'DurationSpec': SPECS[spec], 'Style': STYLES[style],
            'Tempo': tempo}


def emit(name, title, notes):
    tone = {'Name': title, 'AllNotesScale': False, 'Notes': notes}
    sms = gammu.EncodeSMS({'Class': 1, 'Entries': [{'ID': 'NokiaRingtone', 'Ringtone': tone}]})
    stream = b''.join(part['Text'] for part in sms)
    back = gammu.DecodeSMS(sms)['Entries'][0]['Ringtone']
    print('CASE', name, stream.hex(), back['Name'] or '-')
    for n in back['Notes']:
        if n['Type'] != 'Note':
            continue
        print('NOTE', NOTES.index(n['Note']), SCALES.index(n['Scale']), DURATIONS.index(n['Duration']),
              SPECS.index(n['DurationSpec']), STYLES.index(n['Style']), n['Tempo'])


# A scale up in octave 1 (a quarter each), the first bars of a tune, every length and
# specifier, the three styles, and a random melody.
emit('scale', 'Scale', [note(v, 1, 2) for v in range(1, 13)])
emit('tune', 'Tune', [note(8, 1, 3), note(8, 1, 3), note(10, 1, 2), note(8, 1, 2), note(1, 2, 2),
                      note(12, 1, 1), note(0, 1, 3), note(5, 2, 3, 1)])
emit('lengths', 'Len', [note(1 + d, 2, d, s, tempo=200) for d in range(6) for s in range(4)])
emit('styles', 'Styles', [note(3, 1, 2, 0, st, 100) for st in range(3) for _ in range(2)])
rng = random.Random(42)
emit('random', 'Random', [note(rng.randrange(13), rng.randrange(1, 4), rng.randrange(1, 6), rng.randrange(2),
                               0, 160) for _ in range(40)])
