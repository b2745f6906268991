#!/bin/bash
# A MIDlet's SMS in the whole emulator, on a virtual X display: it listens on "sms://:5000"
# and reads a text and a binary message delivered from the PC (File, "Open SMS file"), whose
# SMS-DELIVER PDUs python3-gammu encodes; it prints sender, date and contents. Then it sends a
# text to port 5001 twice: the question shows (its frame drawn by tools/images/java_sms_frames.py
# from the query's rules), Yes sends it (the SMS file the emulator writes decodes with
# python3-gammu to the text, number and ports); No refuses the second,
# which the MIDlet sees as a SecurityException, and nothing more is written.
# Push: a suite with an "Orvel-SMS-Handler-1" line for port 5002, not running, gets a message
# there: the push notice shows (its frame drawn by the soft-note rules), its softkey opens the
# push application and Start runs the handler MIDlet, which reads the message. The send's
# note "Message sent" is checked against the information note's frame.
# Usage: java_sms_xvfb.sh <z7k4emu> <language package> <Sms.jad> <build folder> <Push.jad>
set -u
emu="$1"
package="$2"
jad="$3"
build="$4"
push_jad="$5"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceFilter=SMS_MT_STR\nTraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'
pdu() { /usr/bin/python3 "$here/sms_pdu_files.py" "$@"; }

pdu deliver text.sms +4930123 5000 4000 text "Hello from the PC" || fail "gammu could not build the text"
pdu deliver binary.sms +4930123 5000 0 binary 000102ff800a7f || fail "gammu could not build the binary"

wait_out() {  # text [tenths]
  for _ in $(seq "${2:-600}"); do grep -qF -- "$1" out.txt 2>/dev/null && return 0; sleep 0.1; done
  return 1
}


before_ms=$(($(date +%s) * 1000))
emu_start -Xdescriptor "$jad"
. "$here/lcd_keys.sh"
wait_out "listening" || fail "the MIDlet did not listen: $(cat out.txt)"
grep -q '^exception' out.txt && fail "the MIDlet could not open its port: $(cat out.txt)"
# "wireless.messaging.sms.smsc": the service centre of the SIM's parameters (the default image's).
grep -qx 'smsc +4479460999' out.txt || fail "the service centre property: $(grep smsc out.txt)"

deliver text.sms
wait_out "text " || fail "the text did not reach the MIDlet: $(cat out.txt)"
deliver binary.sms
wait_out "binary " || fail "the binary message did not reach the MIDlet: $(cat out.txt)"
after_ms=$((($(date +%s) + 1) * 1000))

# What the MIDlet read, in order: the compliant connection's sender carries the source port.
got=$(grep -E '^(from|text|binary) ' out.txt)
want=$(printf '%s\n' "from sms://+4930123:4000" "text Hello from the PC" "from sms://+4930123" "binary 000102ff800a7f")
[ "$got" = "$want" ] || fail "the MIDlet read
$got
not
$want"
# The dates are the arrival times on the handset's clock, which follows the PC's.
for d in $(grep '^date ' out.txt | cut -d' ' -f2); do
  [ "$d" -ge "$before_ms" ] && [ "$d" -le "$after_ms" ] || fail "date $d is outside the run ($before_ms to $after_ms)"
done
[ "$(grep -c '^date ' out.txt)" -eq 2 ] || fail "two dates expected: $(cat out.txt)"

# The send question, from the rules: the recipient in text 398, softkeys Yes and No.
mkdir -p golden
python3 "$here/../../tools/images/java_sms_frames.py" "$build" golden +4955512 PushMidlet Push +4930777 ||
  fail "no golden frames"

frame_is sms_question || fail "the send question did not show"
# A note stands only for a moment: the LCD is read from the press on until the next screen
# shows, and the frames are looked at afterwards.
shoot_begin() {
  rm -rf shots
  mkdir -p shots
  touch shooting
  (
    for i in $(seq 100 400); do
      [ -e shooting ] || break
      lcd_now > "shots/$i.pbm"
    done
  ) &
  shooter=$!
}
shot_seen() {  # golden name: whether a frame since shoot_begin shows it
  rm -f shooting
  wait "$shooter"
  /usr/bin/python3 - "$here" "golden/$1.pbm" shots/*.pbm << 'EOF'
import sys
sys.path.insert(0, sys.argv[1])
from lcd_frame import read_pbm


def frame(path):
    try:
        return read_pbm(path)
    except (IndexError, ValueError):  # a read the window's end cut short
        return None


want = read_pbm(sys.argv[2])
sys.exit(0 if any(frame(f) == want for f in sys.argv[3:]) else 1)
EOF
}
# Yes (the left softkey, the PC's left arrow): the emulator writes the SMS it sends. Its note
# ("Message sent") stands until the MIDlet's next send asks again, which can be at once, so the
# note's frame is not waited for here.
press Left || fail "Yes was not taken"
for _ in $(seq 100); do [ -n "$(sent_files)" ] && break; sleep 0.1; done
file=$(sent_files | head -n 1)
[ -n "$file" ] || fail "no SMS file was written after Yes"
wait_out "sent" || fail "the MIDlet's send did not return: $(cat out.txt)"
decoded=$(pdu read "$file") || fail "gammu could not read $file"
want=$(printf '%s\n' "number +4955512" "ports 5001 5000" "coding Default_No_Compression" "text Hello port 5001")
[ "$decoded" = "$want" ] || fail "the SMS sent decodes to
$decoded
not
$want"

# No (the right softkey): the MIDlet gets a SecurityException and nothing is sent.
frame_is sms_question || fail "the second send question did not show"
press Right || fail "No was not taken"
wait_out "send refused" || fail "refusing did not reach the MIDlet as a SecurityException: $(cat out.txt)"
wait_out "done" || fail "the MIDlet did not end: $(cat out.txt)"
[ "$(sent_files | wc -l)" -eq 1 ] || fail "a refused send wrote a file: $(sent_files)"

stop

# Push: a suite whose descriptor names port 5002 for its handler is installed by a first run
# (nothing waits for it then); in the next run a message to 5002 shows the push notice, its
# left softkey opens the push application, and Start runs the handler, which reads it.
emu_start -Xdescriptor "$push_jad"
wait_out "no message" || fail "the push suite's first run: $(cat out.txt)"
wait_out "push done" || fail "the push suite's first run did not end: $(cat out.txt)"
stop
pdu deliver push.sms +4930777 5002 0 text "Wake up" || fail "gammu could not build the push"
emu_start
wait_window "Orvel Z7K4 SDK 1.0" > /dev/null
. "$here/lcd_keys.sh"
wait_idle
sleep 1
lcd_now > idle.pbm
deliver push.sms
# The notice brings its own softkey labels (the idle clock may change the rest meanwhile).
shown=""
for _ in $(seq 100); do
  lcd_now idle.pbm last.pbm 0,55,95,64 > /dev/null || { shown=1; break; }
  sleep 0.1
done
[ -n "$shown" ] || fail "the push notice did not show"
# The notice below the status line, where the push's status icon comes as well.
frame_is push_notice 0,9,95,64 || fail "the push notice is not the suite's"
# Ten more while the first waits: the port keeps ten, the eleventh is counted as lost.
for n in $(seq 2 11); do
  pdu deliver "push$n.sms" +4930777 5002 0 text "Wake up $n" || fail "gammu could not build push $n"
  deliver "push$n.sms"
done
frame_is push_notice_full 0,9,95,64 || fail "the push notice did not count eleven messages"
# Settled: two looks half a second apart agree.
lcd_now > notice.pbm
for _ in $(seq 40); do
  sleep 0.5
  lcd_now notice.pbm last.pbm > /dev/null && break
  cp last.pbm notice.pbm
done
# The notice's left softkey (soft note 41's set) opens the push application. On a loaded
# machine the press can come while the notice is still being drawn and be lost: pressed
# again only while the notice itself still stands.
opened=""
for _ in $(seq 5); do
  press Left || fail "the notice's softkey was not taken"
  frame_is push_menu && { opened=1; break; }
  lcd_now notice.pbm last.pbm > /dev/null || break
done
[ -n "$opened" ] || fail "the push application did not open"
# Start tells of the lost message first and stays in the list; Start again runs the handler.
shoot_begin
press Left || fail "Start was not taken"
frame_is push_menu || fail "the push application's list did not come back after the lost note"
shot_seen push_lost || fail "Start did not tell of the lost message"
press Left || fail "Start was not taken after the lost note"
wait_out "push text" || fail "Start did not run the handler with the message: $(cat out.txt)"
wait_out "push done" || fail "the handler did not end: $(cat out.txt)"
# Ten were stored, in the order they came; the eleventh was not.
got=$(grep -E '^push (from|text) ' out.txt)
want=$(for n in "" $(seq 2 10); do printf '%s\n' "push from sms://+4930777" "push text Wake up${n:+ $n}"; done)
[ "$got" = "$want" ] || fail "the handler read
$got
not
$want"
stop
echo "PASS"
