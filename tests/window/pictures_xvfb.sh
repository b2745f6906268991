#!/bin/bash
# A picture message from the desk in the whole emulator, on a virtual X display: python3-gammu
# builds a picture message (the picture of picture_message.pbm with a text) whose concatenated
# parts File, "Open SMS file" delivers; the idle screen's soft note of the arrival shows, and its
# left softkey opens the viewer, which shows the picture as it was sent (the frames drawn by
# tools/images/pictures_frames.py); backing out asks to save, and its Select, the factory store
# being full, tells so and leads to the chooser of slots 0-7, which steps from slot 0's picture
# to slot 1's and saves there with its left softkey.
# Usage: pictures_xvfb.sh <z7k4emu> <language package> <build folder>
set -u
emu="$1"
package="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'

parts=$(/usr/bin/python3 "$here/picture_sms.py" deliver "$work/picture" +4930123 "Hi there" \
  "$here/picture_message.pbm") || fail "gammu could not build the picture message"
[ "$(echo "$parts" | wc -l)" -ge 2 ] || fail "the picture message is not concatenated: $parts"
mkdir -p golden
python3 "$here/../../tools/images/pictures_frames.py" "$build" golden "$here/picture_message.pbm" ||
  fail "no golden frames"

emu_start
. "$here/lcd_keys.sh"

wait_idle
sleep 1
for part in $parts; do
  deliver "$part"
  sleep 0.5
done
# The soft note below the status line.
frame_is picture_received_soft_note 0,9,95,64 || fail "the picture message's soft note did not show"

press Left || fail "the soft note's OK opened nothing"
# The picture's box, a column either side and the row below.
frame_is picture_viewer_picture 11,0,84,28 || fail "the viewer did not show the picture as sent"
# Backing out asks to save; its Select finds the factory store's fourteen pictures all used,
# which a note tells.
press Right || fail "Back in the viewer did nothing"
frame_is picture_save_question || fail "backing out did not ask to save"
# The note keeps the query's softkey labels, so the key goes again only while the question
# still shows, and the frames tell.
full=""
for _ in $(seq 5); do
  tap Left
  for _ in $(seq 30); do
    lcd_now golden/picture_store_full_note.pbm last.pbm > /dev/null && { full=1; break 2; }
    sleep 0.1
  done
  lcd_now golden/picture_save_question.pbm last.pbm > /dev/null || break
done
[ -n "$full" ] || frame_is picture_store_full_note || fail "saving into the full store showed no note"
# The chooser follows the note: slot 0's picture where the viewer shows one, its softkeys below.
chooser="11,0,84,28 0,55,95,64"
frame_is picture_slot_chooser_0 $chooser || fail "the full store did not lead to the chooser at slot 0"
# The choosers step forward on the handset's scroll key the PC's Up key gives.
tap Up
frame_is picture_slot_chooser_1 $chooser || fail "the chooser did not step to slot 1"
tap Left
frame_is picture_slot_saved_note || fail "choosing slot 1 showed no saved note"
echo "PASS"
