#!/bin/bash
# A text message from the desk read, chatted about and answered in the whole emulator, on a
# virtual X display: File, "Open SMS file" delivers a text python3-gammu encodes; the idle
# screen's soft note of the arrival shows with the message icon; its left softkey opens the
# inbox, which lists the message unread, and its first item opens the reader on the text (the
# frames drawn by tools/images/messages_frames.py).
# Options, Chat asks the nickname ("Jo", typed with multi-tap keys) and opens the chat with the
# sender; a reply delivered from the sender's number shows at the top of the history; Exit
# goes back to the chat's editor, where "ok" goes out from the options' Send as "Jo: Ok" and
# comes into the history above the reply.
# Back returns to the reader; Options, Reply opens the editor on a reply, "hi" is typed and
# sent from the editor's options. Each SMS file the emulator writes decodes with python3-gammu
# to its text, the sender's number and the 7-bit alphabet.
# Usage: messages_xvfb.sh <z7k4emu> <language package> <build folder>
set -u
emu="$1"
package="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'
pdu() { /usr/bin/python3 "$here/sms_pdu_files.py" "$@"; }

pdu deliver hello.sms +4930123 -1 0 text "Hello from the desk" || fail "gammu could not build the text"
pdu deliver reply.sms +4930123 -1 0 text "Hi there" || fail "gammu could not build the chat's reply"
mkdir -p golden
python3 "$here/../../tools/images/messages_frames.py" "$build" golden || fail "no golden frames"

emu_start
. "$here/lcd_keys.sh"

wait_idle
sleep 1
deliver hello.sms
# The soft note, and the message icon steady in the status line (one location of 30 in use).
frame_is msg_received_soft_note || fail "the arrival's soft note did not show"

press Left || fail "the soft note's Show opened nothing"      # the inbox
frame_is msg_inbox_unread || fail "the inbox did not list the message unread"
press Left || fail "the inbox's Show opened nothing"          # the reader
frame_is msg_reader_hello || fail "the reader did not show the text"

# A key once, then the screen waited for to change: where two screens show the same labels.
tap_changed() {
  lcd_now > before.pbm
  tap "$1"
  for _ in $(seq 100); do lcd_now before.pbm last.pbm > /dev/null || return 0; sleep 0.1; done
  return 1
}
# The first SMS file the emulator wrote after those in $1 ("" for none), waited for.
new_sent() {
  local f=""
  for _ in $(seq 150); do
    f=$(sent_files | grep -vxF -e "$1" -e "" | head -n 1)
    [ -n "$f" ] && break
    sleep 0.1
  done
  echo "$f"
}
decodes_to() {  # file text: the file's SMS goes to the sender in the 7-bit alphabet with the text
  local decoded want text
  decoded=$(pdu read "$1") || fail "gammu could not read $1"
  want=$(printf '%s\n' "number +4930123" "ports -1 -1" "coding Default_No_Compression")
  [ "$(echo "$decoded" | head -n 3)" = "$want" ] || fail "$1 decodes to
$decoded"
  text=$(echo "$decoded" | sed -n 's/^text //p')
  [ "$text" = "$2" ] || fail "$1 holds '$text', not '$2'"
}

# The chat: Options (reply, delete, chat, ...), Chat, the nickname, Select.
press Left || fail "the reader's Options did not open"
tap Down; tap Down
tap_changed Left || fail "Chat did not open the nickname entry"
tap 5; sleep 1.5; tap 6; tap 6; tap 6; sleep 1.5               # J, o
press Left || fail "the nickname's Select did not open the chat"
deliver reply.sms
frame_is msg_chat_history_reply || fail "the partner's reply did not show in the history"
press Right || fail "Exit in the history did not go back to the editor"
tap 6; tap 6; tap 6; sleep 1.5; tap 5; tap 5; sleep 1.5       # o, k
press Left || fail "the chat's Options did not open"           # send is the first entry
tap Left
chat_file=$(new_sent "")
[ -n "$chat_file" ] || fail "no SMS file was written for the chat's line"
decodes_to "$chat_file" "Jo: Ok"
# The history after the sending, the line sent on top; its Exit, then Back from the empty
# editor to the reader.
frame_is msg_chat_history_sent || fail "the line sent did not show in the history"
press Right || fail "Exit after the sending did not go back to the editor"
tap_changed Right || fail "Back in the chat's editor changed nothing"
frame_is msg_reader_hello || fail "leaving the chat did not show the reader again"

press Left || fail "the reader's Options did not open"        # reply is the first entry
press Left || fail "Reply did not open the editor"
tap 4; tap 4; sleep 1.5; tap 4; tap 4; tap 4; sleep 1.5       # h, i
press Left || fail "the editor's Options did not open"        # send is the first entry
# Send, then the recipient's number query, filled in with the sender: its OK sends. Both
# show Select, so each is pressed once and the written file tells.
tap Left
file=$(new_sent "$chat_file")
if [ -z "$file" ]; then
  tap Left
  file=$(new_sent "$chat_file")
fi
if [ -z "$file" ]; then
  lcd_now | sed 1,2d | tr -d ' ' | tr 01 '.#'
  fail "no SMS file was written for the reply"
fi
decoded=$(pdu read "$file") || fail "gammu could not read $file"
text=$(echo "$decoded" | sed -n 's/^text //p')
if [ "$text" = "hi" ]; then decodes_to "$file" hi; else decodes_to "$file" Hi; fi
echo "PASS"
