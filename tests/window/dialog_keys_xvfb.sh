#!/bin/bash
# A PC key whose press or release went to File, "Open SMS file" never stays held in the phone, on
# a virtual X display. First a digit held as the dialog opens. Then the key that closes the dialog: the dialog closes on Return's press, so its release and the key's repeats go to the main
# window, whose Return is the handset's Send. xdotool presses Return through XTEST and sends
# its release to the gone dialog, so the X server keeps Return held and repeats it into the
# main window for as long as the run lasts, as a user holding the key would. The phone must
# still take every other key: the delivered card's soft note opens its options on Left, and Down
# and Up move in them.
# Usage: dialog_keys_xvfb.sh <z7k4emu> <language package> <build folder>
set -u
emu="$1"
package="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'

card=$(/usr/bin/python3 "$here/content_sms.py" deliver vcard "$work/card" +4930123) ||
  fail "gammu could not build the business card"
emu_start
. "$here/lcd_keys.sh"
trap 'xdotool keyup Return 2>/dev/null; cleanup' EXIT
wait_idle
sleep 1
lcd_now > idle.pbm
# A key held in the main window when File, "Open SMS file" opens: its release goes to the dialog,
# so the view lets the handset's key go as it loses the keyboard: once the dialog is closed with
# Escape, the phone takes the next digit (a key held keeps the others away). Clear empties the
# number again.
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool keydown 3
xdotool key --window "$win" ctrl+o
d=$(wait_window "Select SMS file")
[ -n "$d" ] || fail "File, Open SMS file showed no dialog"
xdotool windowactivate --sync "$d" 2>/dev/null
xdotool keyup 3
sleep 0.5
xdotool key Escape
wait_gone "Select SMS file" || fail "Escape did not close the dialog"
sleep 1
changes 4 "Another digit after the dialog (the one held while it opened still down)"
for _ in $(seq 8); do
  lcd_now idle.pbm last.pbm 0,55,95,64 > /dev/null && break
  tap Right
  sleep 0.5
done
lcd_now idle.pbm last.pbm 0,55,95,64 > /dev/null || fail "Clear did not bring the idle screen back (a key left down keeps it away):$(shown)"
sleep 1
deliver "$card"
for _ in $(seq 150); do
  lcd_now idle.pbm last.pbm 0,55,95,64 > /dev/null || break
  sleep 0.1
done
lcd_now idle.pbm last.pbm 0,55,95,64 > /dev/null && fail "the card's soft note did not show"
# The repeats reach the main window while the soft note shows.
sleep 2
changes Left "Left on the soft note (the phone takes no key while Send is held)"
# Each key a second apart, while the repeats go on: one of them left Send down before.
for step in Down Down Up Up; do
  sleep 1
  changes "$step" "$step in the card's options"
done
xdotool keyup Return
stop
echo "PASS"
