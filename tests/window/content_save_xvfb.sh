#!/bin/bash
# Saving a received ringing tone by keys in the whole emulator, on a virtual X display:
# python3-gammu builds a two-part ringing tone, File, "Open SMS file" delivers it; Options,
# Play, then Back to the options and Save. The slot prompt is left to end on its own, Select
# chooses the first slot and Select answers "Replace (empty)?": the tone is saved ("Tone
# saved"), the viewer ends and the idle screen comes back without the tone's soft note; the
# tune is in the flash pages after File, Exit.
# Usage: content_save_xvfb.sh <z7k4emu> <language package> <build folder>
set -u
emu="$1"
package="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'

tone_parts=$(/usr/bin/python3 "$here/content_sms.py" deliver ringtone "$work/tone" +4930123) ||
  fail "gammu could not build the ringing tone"
mkdir -p golden
python3 "$here/../../tools/images/content_frames.py" "$build" golden || fail "no golden frames"

emu_start
. "$here/lcd_keys.sh"
wait_idle
sleep 1
for part in $tone_parts; do
  deliver "$part"
  sleep 0.5
done
# The dialog may close on Return's press and leave its release to the main window's handset
# key (Send), which then stays held and keeps every other key from the phone: released here.
xdotool keyup Return
xdotool keyup --window "$win" Return
frame_is tone_received_soft_note 0,9,95,64 || fail "the ringing tone's soft note did not show"

press Left || fail "the soft note's Options opened nothing:$(shown)"
press Left || fail "Play changed nothing:$(shown)"
# The playing note keeps the softkeys until it ends; then Back stops the tune.
sleep 6
press Right || fail "Back after Play changed nothing:$(shown)"
sleep 1
changes Down "Down in the options"
sleep 1
changes Left "Save"
# The slot prompt ends on its own and leaves the slot list.
sleep 1
lcd_now > prompt.pbm
for _ in $(seq 100); do
  lcd_now prompt.pbm last.pbm 0,0,95,64 > /dev/null || break
  sleep 0.1
done
lcd_now prompt.pbm last.pbm 0,0,95,64 > /dev/null && fail "the slot prompt did not end:$(shown)"
sleep 1
changes Left "Select on the slot list"
sleep 1
lcd_now > question.pbm
changes Left "Select on the replace question"
sleep 1
lcd_now question.pbm last.pbm 0,0,95,64 > /dev/null && fail "the replace question stays:$(shown)"
wait_idle
sleep 1
for _ in $(seq 100); do
  lcd_now golden/tone_received_soft_note.pbm last.pbm 0,9,95,64 > /dev/null || break
  sleep 0.1
done
lcd_now golden/tone_received_soft_note.pbm last.pbm 0,9,95,64 > /dev/null &&
  fail "the tone's soft note still shows after the tone was saved"
stop
# The tune itself is in the handset's flash pages, whole.
/usr/bin/python3 "$here/content_sms.py" stored "$work" || fail "the saved state does not hold the tone"
echo "PASS"
