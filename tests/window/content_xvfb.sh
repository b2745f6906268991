#!/bin/bash
# Received content in the whole emulator, on a virtual X display: python3-gammu builds a
# ringing tone long enough for two concatenated parts, which File, "Open SMS file" delivers
# last part first; the idle screen's soft note of the tone shows (tools/images/content_frames.py
# draws it), its Options open the tone's viewer and Play sounds the tune, whose first notes
# the WAV holds at their pitches and lengths (content_sms.py measures them). Back twice then
# asks to discard it, and the question's Select does.
# Usage: content_xvfb.sh <z7k4emu> <language package> <build folder>
set -u
emu="$1"
package="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'
export Z7K4_AUDIO="wav:$work/tone.wav"

tone_parts=$(/usr/bin/python3 "$here/content_sms.py" deliver ringtone "$work/tone" +4930123) ||
  fail "gammu could not build the ringing tone"
[ "$(echo "$tone_parts" | wc -l)" -eq 2 ] || fail "the ringing tone is not in two parts: $tone_parts"
mkdir -p golden
python3 "$here/../../tools/images/content_frames.py" "$build" golden || fail "no golden frames"

emu_start
. "$here/lcd_keys.sh"
wait_idle
sleep 1
# The tone, last part first.
for part in $tone_parts; do
  deliver "$part"
  sleep 0.5
done
frame_is tone_received_soft_note 0,9,95,64 || fail "the ringing tone's soft note did not show"

# Options open the viewer's options; their first entry, Play, sounds the tune, and Back then
# shows softkeys of its own.
press Left || fail "the soft note's Options opened nothing:$(shown)"
press Left || fail "Play changed nothing:$(shown)"
sleep 6
# Back shows the options again; Back there asks whether to discard the tone, and the
# question's Select discards it: the viewer ends with no tone left, and the idle screen
# comes back without the soft note.
press Right || fail "Back after Play changed nothing:$(shown)"
# The question keeps the options' softkeys, so its keys are tapped once, not pressed until
# the labels change.
sleep 1
lcd_now > options.pbm
tap Right
sleep 1
lcd_now options.pbm last.pbm 0,0,95,64 > /dev/null && fail "Back in the options asked nothing:$(shown)"
lcd_now > question.pbm
tap Left
sleep 1
lcd_now question.pbm last.pbm 0,0,95,64 > /dev/null && fail "the discard question took no Select:$(shown)"
wait_idle
sleep 1
lcd_now golden/tone_received_soft_note.pbm last.pbm 0,9,95,64 > /dev/null &&
  fail "the tone's soft note still shows after the tone was discarded"
stop
/usr/bin/python3 "$here/content_sms.py" check "$work/tone.wav" || fail "the WAV does not hold the tune"
echo "PASS"
