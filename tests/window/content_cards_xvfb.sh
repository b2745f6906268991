#!/bin/bash
# Two received business cards in the whole emulator, on a virtual X display: python3-gammu
# builds a vCard message (its 7-bit text packed again after the port header, see
# content_sms.py), File, "Open SMS file" delivers it twice, and the idle screen's soft note
# counts two cards (tools/images/content_frames.py draws it). Options open the oldest card's
# options; Discard asks, Select discards it and, once its note has ended on its own, the next
# card's options come; that one is discarded too, and the idle screen comes back without the
# soft note.
# Usage: content_cards_xvfb.sh <z7k4emu> <language package> <build folder>
set -u
emu="$1"
package="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'

first=$(/usr/bin/python3 "$here/content_sms.py" deliver vcard "$work/carda" +4930123) ||
  fail "gammu could not build the business card"
second=$(/usr/bin/python3 "$here/content_sms.py" deliver vcard "$work/cardb" +4930124) ||
  fail "gammu could not build the business card"
[ "$(echo "$first" | wc -l)" -eq 1 ] || fail "the business card is not one message: $first"
mkdir -p golden
python3 "$here/../../tools/images/content_frames.py" "$build" golden || fail "no golden frames"

emu_start
. "$here/lcd_keys.sh"
wait_idle
sleep 1
deliver "$first"
sleep 0.5
deliver "$second"
# The dialog may close on Return's press and leave its release to the main window's handset
# key (Send), which then stays held and keeps every other key from the phone: released here.
xdotool keyup Return
xdotool keyup --window "$win" Return
frame_is cards_received_soft_note 0,9,95,64 || fail "the soft note does not count two cards"

press Left || fail "the soft note's Options opened nothing:$(shown)"
for card in first second; do
  sleep 1
  lcd_now > options.pbm
  changes Down "Down in the $card card's options"
  sleep 0.5
  changes Down "Down again in the $card card's options"
  sleep 0.5
  changes Left "Discard of the $card card"
  sleep 1
  lcd_now > question.pbm
  changes Left "Select on the $card card's discard question"
  # The discarded note ends on its own; then the next card's options (the same screen as the
  # first card's, highlight on top) or the idle screen come.
  for _ in $(seq 150); do
    lcd_now question.pbm last.pbm 0,0,95,64 > /dev/null && fail "the $card card's question came back"
    if [ "$card" = first ]; then
      lcd_now options.pbm last.pbm 0,0,95,64 > /dev/null && break
    else
      lcd_now golden/first_screen.pbm last.pbm 0,9,3,16 > /dev/null && break
    fi
    sleep 0.1
  done
  if [ "$card" = first ]; then
    lcd_now options.pbm last.pbm 0,0,95,64 > /dev/null || fail "the second card's options did not come:$(shown)"
  fi
done
wait_idle
sleep 1
for _ in $(seq 50); do
  lcd_now golden/cards_received_soft_note.pbm last.pbm 0,9,95,64 > /dev/null || break
  sleep 0.1
done
lcd_now golden/cards_received_soft_note.pbm last.pbm 0,9,95,64 > /dev/null &&
  fail "the cards' soft note still shows after both were discarded"
stop
echo "PASS"
