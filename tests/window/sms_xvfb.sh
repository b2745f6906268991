#!/bin/bash
# SMS from the desk as a person sends them, on a virtual X display: File, "Open SMS file" with
# a file's path typed into the dialog delivers its record to the phone, a WAP datagram's
# (ports in its header) through the object world's SMS server to the WDP layer; an illegal
# file is reported and delivers nothing; the SMS tool filled in (address, text, OK) delivers its
# message. Each delivery shows in the trace log with the record's originator.
# Usage: sms_xvfb.sh <z7k4emu> <language package>
set -u
emu="$1"
package="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceFilter=SMS_MT_STR,SMSPLX\nTraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'

# The fixtures, written by a small writer of our own: a 263-byte SMS file ("hello" in 7 bits
# from +4930123) and the same with one byte too many.
python3 - <<'PY'
signature = bytes([0x00, 0x73, 0x6D, 0x73, 0x00, 0x01, 0x02, 0x03, 0x00])
r = bytearray(254)
r[3:10] = bytes([6, 0x91, 0x94, 0x71, 0x00, 0x00, 0x00])   # centre +4917000000
r[15], r[17], r[18] = 0x04, 0x00, 5
r[19:25] = bytes([7, 0x91, 0x94, 0x03, 0x21, 0xF3])        # originator +4930123
r[31:38] = bytes([0x62, 0x21, 0x13, 0x32, 0x95, 0x70, 0x00])
r[38:43] = bytes([0xE8, 0x32, 0x9B, 0xFD, 0x06])            # "hello"
open("hello.sms", "wb").write(signature + bytes(r))
open("long.sms", "wb").write(signature + bytes(r) + b"\0")
# A connectionless WSP push to port 2948 in 8-bit data with a port header.
r[15], r[17] = 0x44, 0xF5
ud = bytes([6, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x01, 0x06, 0x01, 0xAE])
r[18] = len(ud)
r[38:38 + len(ud)] = ud
open("push.sms", "wb").write(signature + bytes(r))
PY

emu_start

log=LogsAndTraces/trace.log
deliveries() {
  local n
  n=$(grep -c 'SMS_MT_STR delivered' "$log" 2>/dev/null)
  echo "${n:-0}"
}
wait_deliveries() {  # count
  for _ in $(seq 300); do [ "$(deliveries)" -ge "$1" ] && return 0; sleep 0.1; done
  return 1
}

# Return accepts the file name (a first one may go to the name box's completion list).
accept_dialog() {
  for _ in $(seq 5); do
    xdotool key --window "$1" Return
    wait_gone "Select SMS file" && return 0
  done
  return 1
}

# The menu's SMS commands wait for the phone: Ctrl+O opens the dialog once it is up.
open_dialog() {
  local d=""
  for _ in $(seq 60); do
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key --window "$win" ctrl+o
    d=$(wait_window "Select SMS file")
    [ -n "$d" ] && break
    sleep 0.5
  done
  # The dialog takes keys once it is shown and focused.
  [ -n "$d" ] && xdotool windowactivate --sync "$d" 2>/dev/null
  sleep 0.5
  echo "$d"
}

dialog=$(open_dialog)
[ -n "$dialog" ] || fail "File, Open SMS file showed no dialog"
xdotool type --window "$dialog" "$work/hello.sms"
accept_dialog "$dialog" || fail "the dialog did not take the file name"
wait_deliveries 1 || fail "the SMS file was not delivered: $(cat "$log" 2>/dev/null)"
grep -q 'SMS_MT_STR delivered from "+4930123"' "$log" || fail "delivered with another originator: $(grep delivered "$log")"
grep -q 'SMSPLX::' "$log" && fail "an ordinary message went to the WDP layer"

dialog=$(open_dialog)
[ -n "$dialog" ] || fail "the push's dialog did not show"
xdotool type --window "$dialog" "$work/push.sms"
accept_dialog "$dialog" || fail "the dialog did not take the push's file name"
wait_deliveries 2 || fail "the push was not delivered"
for _ in $(seq 100); do grep -q 'SMSPLX:: port-addressed message to the WDP layer' "$log" && break; sleep 0.1; done
grep -q 'SMSPLX:: port-addressed message to the WDP layer' "$log" || fail "the push did not reach the WDP layer: $(tail -n 20 "$log")"

# An illegal file: an information box names it, nothing is delivered.
dialog=$(open_dialog)
[ -n "$dialog" ] || fail "the second dialog did not show"
xdotool type --window "$dialog" "$work/long.sms"
accept_dialog "$dialog" || fail "the dialog did not take the second file name"
box=$(wait_window "Orvel Phone software")
[ -n "$box" ] || fail "no report of the illegal file"
xdotool key --window "$box" Return 2>/dev/null
for _ in $(seq 5); do wait_gone "Orvel Phone software" && break; xdotool key --window "$box" Return 2>/dev/null; done
wait_gone "Orvel Phone software" || fail "the report did not close"
sleep 0.5
[ "$(deliveries)" -eq 2 ] || fail "the illegal file delivered something"

# The SMS tool: Tools, "SMS Tool"; the address, the text on the second page, OK.
tool=""
for _ in $(seq 5); do
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
  xdotool key --window "$win" alt+t
  sleep 0.5
  xdotool key Down Return
  tool=$(wait_window "^SMS tool$")
  [ -n "$tool" ] && break
  xdotool key Escape Escape
done
[ -n "$tool" ] || fail "Tools, SMS Tool showed no sheet"
read -r tw th < <(xwininfo -id "$tool" | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{print w, h}')
# The places of the address box, the second tab, the text box and OK in the sheet's layout.
xdotool mousemove --window "$tool" $((tw * 290 / 420)) 161 click 1
sleep 0.3
xdotool type --window "$tool" "4930123"
xdotool mousemove --window "$tool" 183 43 click 1
sleep 0.5
xdotool mousemove --window "$tool" $((tw / 2)) $((th * 330 / 503)) click 1
sleep 0.3
xdotool type --window "$tool" "Hi from the desk"
sleep 0.3
# Binary: the hex editor shows the packed user data; the first row copied goes to the
# clipboard as raw bytes ("BinaryData") and as text, read back with xclip.
if command -v xclip > /dev/null; then
  xdotool mousemove --window "$tool" $((tw * 158 / 420)) $((th * 229 / 503)) click 1
  sleep 0.3
  xdotool mousemove --window "$tool" $((tw * 80 / 420)) $((th * 253 / 503)) click 1
  xdotool key --window "$tool" ctrl+Home shift+End ctrl+c
  sleep 0.3
  want=$(python3 -c '
text = "Hi from the desk"
bits, out = 0, bytearray()
for i, c in enumerate(text.encode()):
    bits |= c << (7 * i)
n = (7 * len(text) + 7) // 8
print(bits.to_bytes(n, "little")[:7].hex())')
  got=$(xclip -o -selection clipboard -t BinaryData 2>/dev/null | od -An -tx1 | tr -d ' \n')
  [ "$got" = "$want" ] || fail "the clipboard's raw bytes are $got, not $want"
  text=$(xclip -o -selection clipboard 2>/dev/null)
  want_text=$(python3 -c 'import sys; print(" ".join(sys.argv[1][i:i + 2].upper() for i in range(0, len(sys.argv[1]), 2)) + " ")' "$want")
  [ "$text" = "$want_text" ] || [ "$text" = "${want_text% }" ] || fail "the clipboard's text is '$text', not '$want_text'"
  xdotool mousemove --window "$tool" $((tw * 41 / 420)) $((th * 229 / 503)) click 1
  sleep 0.3
fi
xdotool mousemove --window "$tool" $((tw * 196 / 420)) $((th - 24)) click 1
for _ in $(seq 10); do wait_gone "^SMS tool$" && break; done
wait_gone "^SMS tool$" || fail "OK did not close the SMS tool"
wait_deliveries 3 || fail "the SMS tool delivered nothing"
grep -q 'SMS_MT_STR delivered from "4930123"' "$log" || fail "the tool's message had another originator: $(grep delivered "$log")"

xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key --window "$win" alt+f x
for _ in $(seq 300); do kill -0 "$emu_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$emu_pid" 2>/dev/null && fail "the emulator did not end after File, Exit"
wait "$emu_pid"
emu_pid=""
echo "PASS"
