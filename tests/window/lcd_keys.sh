# The window runs' hands and eyes, sourced after xvfb_env.sh's `emu_start` has set $win (and
# again after each restart): the LCD read from the window (`lcd_now`, `frame_is`, `shown`), the handset's
# keys pressed (`press`, `tap`, `changes`), File, "Open SMS file" (`deliver`), the SMS files the emulator
# writes (`sent_files`), the idle screen after the greeting (`wait_idle`) and File, Exit
# (`stop`). Goldens are read from ./golden.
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
# A key, once: multi-tap counts the presses, so it is never repeated.
tap() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool keydown --window "$win" "$1"
  sleep 0.1
  xdotool keyup --window "$win" "$1"
  sleep 0.3
}
# File, "Open SMS file" with the path (relative to the scratch folder) typed into the dialog;
# Return may first go to the name box's completion list, and the menu's command waits for the
# phone to be up.
deliver() {  # file
  local d="" path="$1"
  [ "${path#/}" = "$path" ] && path="$work/$path"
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
  xdotool type --window "$d" "$path"
  for _ in $(seq 5); do
    xdotool key --window "$d" Return
    wait_gone "Select SMS file" && return 0
  done
  fail "the dialog did not take $1"
}
sent_files() { find "$work" -name 'sms*.sms' | sort; }
# The LCD as rows of '.' and '#', for a failure's message.
shown() { lcd_now > now.pbm; echo; sed 1,2d now.pbm | tr -d ' ' | tr 01 '.#'; }
# Taps a key once and waits until the whole LCD differs from what it showed before.
changes() {  # key what
  lcd_now > before_tap.pbm
  tap "$1"
  for _ in $(seq 50); do
    lcd_now before_tap.pbm last.pbm 0,0,95,64 > /dev/null || return 0
    sleep 0.1
  done
  fail "$2 changed nothing:$(shown)"
}
# The idle screen after the greeting: its field-strength bar shows.
wait_idle() {
  [ -e golden/first_screen.pbm ] || { mkdir -p golden && cp "$here/../golden/first_screen.pbm" golden/; }
  for _ in $(seq 600); do
    lcd_now golden/first_screen.pbm last.pbm 0,9,3,16 > /dev/null && return 0
    sleep 0.1
  done
  fail "the idle screen did not come after the greeting"
}
# File, Exit, waited for: the emulator writes its files (a WAV's sizes among them) as it ends.
stop() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key --window "$win" alt+f x
  for _ in $(seq 300); do kill -0 "$emu_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$emu_pid" 2>/dev/null && fail "the emulator did not end after File, Exit"
  wait "$emu_pid"
  emu_pid=""
}
