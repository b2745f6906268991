#!/bin/bash
# Received content in the whole emulator, on a virtual X display: python3-gammu builds a
# ringing tone long enough for two concatenated parts, which File, "Open SMS file" delivers
# last part first; the idle screen's soft note of the tone shows (tools/images/content_frames.py
# draws it), its Options open the tone's viewer and Play sounds the tune, whose first notes
# the WAV holds at their pitches and lengths (content_sms.py measures them).
# Usage: content_xvfb.sh <z7k4emu> <language package> <build folder>
set -u
emu="$1"
package="$2"
build="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\nSMS_Ask=0\nSMS_Ratio=100\n'
export Z7K4_AUDIO="wav:$work/tone.wav"

tone_parts=$(/usr/bin/python3 "$here/content_sms.py" deliver ringtone "$work/tone" +4930123) ||
  fail "gammu could not build the ringing tone"
[ "$(echo "$tone_parts" | wc -l)" -eq 2 ] || fail "the ringing tone is not in two parts: $tone_parts"
mkdir -p golden
python3 "$here/../../tools/images/content_frames.py" "$build" golden || fail "no golden frames"
cp "$here/../golden/first_screen.pbm" golden/first_screen.pbm

emu_start
read -r _ _ _ wh < <(xwininfo -id "$win" | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{print 0, 0, w, h}')
menu=$((wh - 741))
lcd_now() { xwd -id "$win" -silent | /usr/bin/python3 "$here/lcd_frame.py" "$menu" "$@"; }
frame_is() {  # golden name [boxes]: waits until the LCD shows it (inside the boxes)
  local name="$1"
  shift
  for _ in $(seq 150); do
    lcd_now "golden/$name.pbm" last.pbm "$@" > diff.txt && return 0
    sleep 0.1
  done
  echo "last frame ($(cat diff.txt) pixels differ):"
  sed 1,2d last.pbm | tr -d ' ' | tr 01 '.#'
  return 1
}
# The PC key of a handset key, pressed until the softkey labels change: on a loaded machine
# a press may come before the screen takes keys.
press() {
  lcd_now > before.pbm
  for _ in $(seq 5); do
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool keydown --window "$win" "$1"
    sleep 0.1
    xdotool keyup --window "$win" "$1"
    for _ in $(seq 40); do
      lcd_now before.pbm last.pbm 0,55,95,64 > /dev/null || return 0
      sleep 0.1
    done
  done
  return 1
}
shown() { lcd_now > now.pbm; echo; sed 1,2d now.pbm | tr -d ' ' | tr 01 '.#'; }
tap() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool keydown --window "$win" "$1"
  sleep 0.1
  xdotool keyup --window "$win" "$1"
}
deliver() {  # file: File, "Open SMS file" with the path typed into the dialog
  local d=""
  for _ in $(seq 60); do
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key --window "$win" ctrl+o
    d=$(wait_window "Select SMS file")
    [ -n "$d" ] && break
    sleep 0.5
  done
  [ -n "$d" ] || fail "File, Open SMS file showed no dialog"
  xdotool windowactivate --sync "$d" 2>/dev/null
  sleep 0.5
  xdotool type --window "$d" "$1"
  for _ in $(seq 5); do
    xdotool key --window "$d" Return
    wait_gone "Select SMS file" && return 0
  done
  fail "the dialog did not take $1"
}
stop() {  # File, Exit: the WAV's sizes are written as the emulator ends
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key --window "$win" alt+f x
  for _ in $(seq 300); do kill -0 "$emu_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$emu_pid" 2>/dev/null && fail "the emulator did not end after File, Exit"
  wait "$emu_pid"
  emu_pid=""
}

idle=""
for _ in $(seq 600); do
  lcd_now golden/first_screen.pbm last.pbm 0,9,3,16 > /dev/null && { idle=1; break; }
  sleep 0.1
done
[ -n "$idle" ] || fail "the idle screen did not come after the greeting"
sleep 1
# The tone, last part first.
for part in $tone_parts; do
  deliver "$part"
  sleep 0.5
done
frame_is tone_received_soft_note 0,9,95,64 || fail "the ringing tone's soft note did not show"

# Options open the viewer's options; their first entry, Play, sounds the tune, and Back then
# shows softkeys of its own.
press Left || fail "the soft note's Options opened nothing:$(shown)"
press Left || fail "Play changed nothing:$(shown)"
sleep 6
stop
/usr/bin/python3 "$here/content_sms.py" check "$work/tone.wav" || fail "the WAV does not hold the tune"
echo "PASS"
