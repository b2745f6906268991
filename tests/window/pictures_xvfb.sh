#!/bin/bash
# A picture message from the desk in the whole emulator, on a virtual X display: python3-gammu
# builds a picture message (the picture of picture_message.pbm with a text) whose concatenated
# parts File, "Open SMS file" delivers; the idle screen's soft note of the arrival shows, and its
# left softkey opens the viewer, which shows the picture as it was sent and its text below it
# (the frames drawn by tools/images/pictures_frames.py); backing out asks to save, and its
# Select, the factory store being full, tells so and leads to the chooser of slots 0-7, which steps from slot 0's picture
# to slot 1's and saves there with its left softkey. Started again with slot 1 shown (no menu
# entry reaches the stored pictures yet: the Z7K4_PICTURE_SHOW seam), its Options, Send and a
# number leave SMS files that python3-gammu links and decodes to the same picture and text.
# Started with picture 3 shown, its Options delete it; the message delivered again is then saved
# at once into that first free slot. The picture list shows both under their sender's
# phonebook name.
# Usage: pictures_xvfb.sh <z7k4emu> <language package> <build folder>
set -u
emu="$1"
package="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'

# The sender is the default SIM's first entry, "Alice Archer".
parts=$(/usr/bin/python3 "$here/picture_sms.py" deliver "$work/picture" +442079460100 "Hi there" \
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

# A key, then the screen it leads to, waited for; the key goes again only while the screen it
# was pressed on still shows (a press before that screen took keys), never into the next one.
tap_until() {  # key golden boxes-of-golden from-golden boxes-of-from
  local key="$1" want="$2" boxes="$3" from="$4" from_boxes="$5"
  for _ in $(seq 5); do
    tap "$key"
    for _ in $(seq 50); do
      # shellcheck disable=SC2086
      lcd_now "golden/$want.pbm" last.pbm $boxes > /dev/null && return 0
      sleep 0.1
    done
    # shellcheck disable=SC2086
    lcd_now "golden/$from.pbm" last.pbm $from_boxes > /dev/null || break
  done
  # shellcheck disable=SC2086
  frame_is "$want" $boxes
}
# The soft note's OK opens the viewer: the picture's box, a column either side and the row
# below; then the text's rows below it.
viewer="11,0,84,28 0,29,95,53"
tap_until Left picture_viewer_picture "$viewer" picture_received_soft_note 0,9,95,64 ||
  fail "the soft note's OK did not show the picture and its text as sent"
# Backing out asks to save; its Select finds the factory store's fourteen pictures all used,
# which a note tells.
tap_until Right picture_save_question "" picture_viewer_picture "$viewer" ||
  fail "backing out did not ask to save"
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

sleep 1
stop
Z7K4_PICTURE_SHOW=1 emu_start
. "$here/lcd_keys.sh"
# shellcheck disable=SC2086
frame_is picture_viewer_picture $viewer || fail "stored picture 1 is not the picture and text received"
press Left || fail "the stored picture's Options did not open"
# Send is the second option; its Select asks for the number, whose Select sends.
tap Down
tap Left
sleep 2  # the number query
for key in 1 2 3 4; do tap $key; done
tap Left
for _ in $(seq 150); do [ "$(sent_files | wc -l)" -ge 2 ] && break; sleep 0.1; done
sleep 1
files=$(sent_files)
[ -n "$files" ] || { lcd_now | sed 1,2d | tr -d ' ' | tr 01 '.#'; fail "sending the stored picture wrote no SMS file"; }
# shellcheck disable=SC2086
decoded=$(/usr/bin/python3 "$here/picture_sms.py" read $files) || fail "gammu could not read the sent picture message: $decoded"
[ "$(echo "$decoded" | sed -n 's/^text //p')" = "Hi there" ] || fail "the sent picture message's text: $decoded"
[ "$(echo "$decoded" | sed -n 3p)" = "pbm 72 28" ] || fail "the sent picture's size: $(echo "$decoded" | sed -n 3p)"
[ "$(echo "$decoded" | sed 1,3d | tr -d '\n')" = "$(sed '1,3d' "$here/picture_message.pbm" | tr -d ' \n')" ] ||
  fail "the sent picture is not the one received: $(echo "$decoded" | sed 1,3d)"

# A freed slot (the seam again): picture 3 deleted from its options (Delete is the sixth); the
# message delivered again is saved there at once, with no chooser, and idle follows the note.
sleep 1
stop
Z7K4_PICTURE_SHOW=3 emu_start
. "$here/lcd_keys.sh"
frame_is picture_stored_3 11,0,84,28 || fail "stored picture 3 did not show"
press Left || fail "the stored picture's Options did not open"
for _ in $(seq 5); do tap Down; done
tap Left
wait_idle
for part in $parts; do
  deliver "$part"
  sleep 0.5
done
frame_is picture_received_soft_note 0,9,95,64 || fail "the picture message's soft note did not show again"
tap_until Left picture_viewer_picture "$viewer" picture_received_soft_note 0,9,95,64 ||
  fail "the soft note's OK did not show the picture again"
tap_until Right picture_save_question "" picture_viewer_picture "$viewer" ||
  fail "backing out did not ask to save again"
saved=""
for _ in $(seq 5); do
  tap Left
  for _ in $(seq 30); do
    lcd_now golden/picture_slot_saved_note.pbm last.pbm > /dev/null && { saved=1; break 2; }
    sleep 0.1
  done
  lcd_now golden/picture_save_question.pbm last.pbm > /dev/null || break
done
[ -n "$saved" ] || frame_is picture_slot_saved_note || fail "saving with a free slot showed no saved note"
wait_idle

# The picture list (the seam again): the factory pictures by their numbers, the received ones
# by their sender's phonebook name.
sleep 1
stop
Z7K4_PICTURE_SHOW=list emu_start
. "$here/lcd_keys.sh"
# It opens at picture 1, or one further when something resumed it at the start (seen after
# the sending run: not chased); either way the second item is the received picture. The rows,
# the scroll bar and the softkeys are compared, below the status line.
rows="0,9,95,64"
opened=""
for _ in $(seq 150); do
  lcd_now golden/picture_list_1.pbm last.pbm $rows > /dev/null && { opened=1; break; }
  lcd_now golden/picture_list_opened_2.pbm last.pbm $rows > /dev/null && { opened=2; break; }
  sleep 0.1
done
[ -n "$opened" ] || frame_is picture_list_opened_2 $rows ||
  fail "the picture list did not open, or not with the received picture under its sender's name"
if [ "$opened" = 1 ]; then
  tap Down
  frame_is picture_list_2 $rows || fail "the received picture is not listed under its sender's name"
fi
# Down to the fourth item: the picture saved into the freed slot 3.
tap Down
tap Down
frame_is picture_list_4 $rows || fail "the picture saved into the freed slot is not listed under its sender's name"
echo "PASS"
