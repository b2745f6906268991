#!/usr/bin/python3
# Reads one-note ringing tones with python3-gammu. Each argument is a stream in hex; for each
# one line: <title or -> <note> <scale Hz> <duration> <specifier> <style> <tempo bpm> <notes>.
import sys
import gammu

# A ringing-tone message gammu makes itself, whose text is replaced by the stream under test.
PAUSE = {'Type': 'Note', 'Value': 0, 'Style': 'Natural', 'Note': 'Pause', 'Tempo': 125, 'Scale': 880,
         'Duration': '1_4', 'DurationSpec': 'NoSpecialDuration'}
TEMPLATE = gammu.EncodeSMS({'Class': 1, 'Entries': [{'ID': 'NokiaRingtone', 'Ringtone': {
    'Name': 'x', 'AllNotesScale': False, 'Notes': [PAUSE]}}]})[0]

for hexstream in sys.argv[1:]:
    message = dict(TEMPLATE)
    message['Text'] = bytes.fromhex(hexstream)
    message['Length'] = len(message['Text'])
    sms = [message]
    tone = gammu.DecodeSMS(sms)['Entries'][0]['Ringtone']
    notes = [n for n in tone['Notes'] if n['Type'] == 'Note']
    n = notes[0]
    print(tone['Name'] or '-', n['Note'], n['Scale'], n['Duration'], n['DurationSpec'], n['Style'], n['Tempo'],
          len(notes))
