#!/bin/bash
# A received business card's details in the whole emulator, on a virtual X display: python3-gammu
# builds a vCard message from +4930123 with its time stamp (content_sms.py), File, "Open SMS
# file" delivers it, the soft note's Options open the card's options and their fourth item,
# Details, shows the sender's number and the message's time in a query, equal to the frame
# tools/images/content_frames.py composes (card_details). Back leaves the details for the
# options again.
# Usage: content_details_xvfb.sh <z7k4emu> <language package> <build folder>
set -u
emu="$1"
package="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'

card=$(/usr/bin/python3 "$here/content_sms.py" deliver vcard "$work/card" +4930123) ||
  fail "gammu could not build the business card"
mkdir -p golden
python3 "$here/../../tools/images/content_frames.py" "$build" golden || fail "no golden frames"

emu_start
. "$here/lcd_keys.sh"
wait_idle
sleep 1
lcd_now > idle.pbm
deliver "$card"
for _ in $(seq 150); do
  lcd_now idle.pbm last.pbm 0,55,95,64 > /dev/null || break
  sleep 0.1
done
lcd_now idle.pbm last.pbm 0,55,95,64 > /dev/null && fail "the card's soft note did not show"
sleep 1
press Left || fail "the soft note's Options opened nothing:$(shown)"
for n in 1 2 3; do
  sleep 0.5
  changes Down "Down $n in the card's options"
done
sleep 0.5
changes Left "Details"
frame_is card_details 0,0,95,64 || fail "the details do not show the sender's number and time"
sleep 0.5
changes Right "Back in the details"
lcd_now golden/card_details.pbm last.pbm 0,0,95,64 > /dev/null && fail "the details stay after Back"
stop
echo "PASS"
