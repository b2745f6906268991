#!/bin/bash
# A text message from the desk read and answered in the whole emulator, on a virtual X display:
# File, "Open SMS file" delivers a text python3-gammu encodes; the idle screen's soft note of
# the arrival shows (its frame drawn by tools/images/messages_frames.py); its left softkey
# opens the inbox, whose first item opens the reader; Options, Reply opens the editor on a
# reply, "hi" is typed with multi-tap keys and sent from the editor's options, and the SMS
# file the emulator writes decodes with python3-gammu to that text, the sender's number and
# the 7-bit alphabet.
# Usage: messages_xvfb.sh <z7k4emu> <language package> <build folder>
set -u
emu="$1"
package="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'
pdu() { /usr/bin/python3 "$here/sms_pdu_files.py" "$@"; }

pdu deliver hello.sms +4930123 -1 0 text "Hello from the desk" || fail "gammu could not build the text"
mkdir -p golden
python3 "$here/../../tools/images/messages_frames.py" "$build" golden || fail "no golden frames"

emu_start
. "$here/lcd_keys.sh"

wait_idle
sleep 1
deliver hello.sms
# The soft note below the status line, where the message icon comes as well.
frame_is msg_received_soft_note 0,9,95,64 || fail "the arrival's soft note did not show"

press Left || fail "the soft note's Show opened nothing"      # the inbox
press Left || fail "the inbox's Show opened nothing"          # the reader
press Left || fail "the reader's Options did not open"        # reply is the first entry
press Left || fail "Reply did not open the editor"
tap 4; tap 4; sleep 1.5; tap 4; tap 4; tap 4; sleep 1.5       # h, i
press Left || fail "the editor's Options did not open"        # send is the first entry
# Send, then the recipient's number query, filled in with the sender: its OK sends. Both
# show Select, so each is pressed once and the written file tells.
tap Left
for _ in $(seq 50); do [ -n "$(sent_files)" ] && break; sleep 0.1; done
[ -n "$(sent_files)" ] || tap Left
for _ in $(seq 150); do [ -n "$(sent_files)" ] && break; sleep 0.1; done
file=$(sent_files | head -n 1)
if [ -z "$file" ]; then
  lcd_now | sed 1,2d | tr -d ' ' | tr 01 '.#'
  fail "no SMS file was written for the reply"
fi
decoded=$(pdu read "$file") || fail "gammu could not read $file"
want=$(printf '%s\n' "number +4930123" "ports -1 -1" "coding Default_No_Compression")
[ "$(echo "$decoded" | head -n 3)" = "$want" ] || fail "the reply decodes to
$decoded"
text=$(echo "$decoded" | sed -n 's/^text //p')
[ "$text" = "Hi" ] || [ "$text" = "hi" ] || fail "the reply's text is '$text'"
echo "PASS"
