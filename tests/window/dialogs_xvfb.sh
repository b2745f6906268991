#!/bin/bash
# The speed dialog, the status window, the HTTP settings, the About box and the test kit's
# window as a person uses them on a virtual X display; the settings file shows what each
# one kept. A box's text is read through the clipboard.
# Usage: dialogs_xvfb.sh <z7k4emu> <language package>
set -u
emu="$1"
package="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'WindowLeft=40\nWindowTop=30\n'
ini="$HOME/.config/Orvel/Z7K4 SDK.ini"

setting() { grep "^$1=" "$ini" | head -n 1 | cut -d= -f2-; }
set_setting() { sed -i "s|^$1=.*|$1=$2|" "$ini"; grep -q "^$1=" "$ini" || fail "no $1 in the settings"; }
# Generous bounds: a loaded machine (a parallel suite under the sanitizers) is slow to map.
wait_window() {  # name: prints the window id
  local w=""
  for _ in $(seq 300); do
    w=$(xdotool search --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}
wait_unmapped() {  # window
  for _ in $(seq 150); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  return 1
}
wait_setting() {  # name value
  for _ in $(seq 150); do [ "$(setting "$1")" = "$2" ] && return 0; sleep 0.1; done
  return 1
}
stop() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key --window "$win" alt+f x 2>/dev/null
  for _ in $(seq 300); do kill -0 "$emu_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$emu_pid" 2>/dev/null && fail "the emulator did not end after File, Exit"
  wait "$emu_pid"
  emu_pid=""
}
# Opens a window by keys on the main window; prints its id.
open_by() {  # keys title
  local d=""
  for _ in $(seq 20); do
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key --window "$win" $1
    d=$(wait_window "$2")
    [ -n "$d" ] && xwininfo -id "$d" | grep -q IsViewable && break
    d=""
    sleep 0.3
  done
  [ -n "$d" ] && xdotool windowactivate --sync "$d" 2>/dev/null
  sleep 0.3
  echo "$d"
}
box_text() {  # dialog
  xdotool key --window "$1" ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard 2>/dev/null
}
position() { xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} END{print x, y}'; }

# Speed: the default shows 100; 150 keeps ScaleSim 12, which the next start shows again.
emu_start
d=$(open_by ctrl+r "Emulator speed")
[ -n "$d" ] || fail "Ctrl+R showed no speed dialog"
[ "$(box_text "$d")" = "100" ] || fail "the default speed shows $(box_text "$d"), not 100"
xdotool key --window "$d" ctrl+a
xdotool type --window "$d" 150
xdotool key --window "$d" Return 2>/dev/null
wait_unmapped "$d" || fail "OK did not close the speed dialog"
wait_setting ScaleSim 12 || fail "150 stored ScaleSim $(setting ScaleSim), not 12"
stop
emu_start
d=$(open_by ctrl+r "Emulator speed")
[ "$(box_text "$d")" = "150" ] || fail "the next start shows $(box_text "$d"), not 150"
xdotool key --window "$d" Escape 2>/dev/null
wait_unmapped "$d" || fail "Cancel did not close the speed dialog"
stop

# A stored 25 shows 96 and OK keeps it; 250 typed puts the previous number back.
set_setting ScaleSim 25
emu_start
d=$(open_by ctrl+r "Emulator speed")
[ "$(box_text "$d")" = "96" ] || fail "ScaleSim 25 shows $(box_text "$d"), not 96"
xdotool key --window "$d" ctrl+a
xdotool type --window "$d" 250
[ "$(box_text "$d")" = "25" ] || fail "250 left $(box_text "$d") in the box, not the previous 25"
xdotool key --window "$d" ctrl+a
xdotool type --window "$d" 96
xdotool key --window "$d" Return 2>/dev/null
wait_unmapped "$d" || fail "OK did not close the speed dialog"
sleep 0.3
[ "$(setting ScaleSim)" = "25" ] || fail "OK with 96 stored ScaleSim $(setting ScaleSim), not 25"

# Status: Ctrl+I shows it and keeps Status_on; moved, it reopens there at the next start;
# closed, it stays closed.
s=$(open_by ctrl+i "Emulator status")
[ -n "$s" ] || fail "Ctrl+I showed no status window"
wait_setting Status_on 1 || fail "showing the status window stored Status_on $(setting Status_on)"
xdotool windowmove "$s" 600 350
wait_setting Status_x 600 || fail "the moved window stored Status_x $(setting Status_x)"
wait_setting Status_y 350 || fail "the moved window stored Status_y $(setting Status_y)"
stop
emu_start
s=$(wait_window "Emulator status")
for _ in $(seq 50); do xwininfo -id "$s" 2>/dev/null | grep -q IsViewable && break; sleep 0.1; done
xwininfo -id "$s" | grep -q IsViewable || fail "Status_on 1 did not show the status window at the start"
[ "$(position "$s")" = "600 350" ] || fail "the status window opened at $(position "$s"), not 600 350"
xdotool windowactivate --sync "$s" 2>/dev/null
xdotool key --window "$s" Escape 2>/dev/null
wait_unmapped "$s" || fail "the status window did not close"
wait_setting Status_on 0 || fail "closing the status window stored Status_on $(setting Status_on)"

# HTTP: a typed proxy is stored normalised; Cancel leaves the file as it was.
open_http() {
  local d=""
  for _ in $(seq 10); do
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key --delay 150 --window "$win" alt+f Down Down Down Right h
    d=$(wait_window "Http setttings")
    [ -n "$d" ] && xwininfo -id "$d" | grep -q IsViewable && break
    xdotool key --window "$win" Escape Escape Escape
    d=""
  done
  [ -n "$d" ] && xdotool windowfocus --sync "$d" 2>/dev/null
  sleep 0.3
  echo "$d"
}
h=$(open_http)
[ -n "$h" ] || fail "File, Settings, HTTP-Connection showed no dialog"
# The boxes take text with the access type "Through CERN proxy" (below the default's).
xdotool key --delay 100 --window "$h" Tab Down Tab
xdotool type --window "$h" "proxy:3128"
xdotool key --window "$h" Return 2>/dev/null
wait_unmapped "$h" || fail "OK did not close the HTTP dialog"
wait_setting ProxyServer "http://proxy:3128" || fail "the proxy was stored as '$(setting ProxyServer)'"
[ "$(setting HttpAccess)" = "2" ] || fail "OK changed the access type to $(setting HttpAccess)"
cp "$ini" before.ini
h=$(open_http)
[ -n "$h" ] || fail "the HTTP dialog did not open a second time"
xdotool key --delay 100 --window "$h" Tab Tab
xdotool type --window "$h" "other:1"
xdotool key --window "$h" Escape 2>/dev/null
wait_unmapped "$h" || fail "Cancel did not close the HTTP dialog"
sleep 0.3
cmp -s "$ini" before.ini || fail "Cancel changed the settings file: $(diff before.ini "$ini")"

# Help, About shows the About box.
xdotool windowfocus --sync "$win" 2>/dev/null
xdotool key --delay 150 --window "$win" alt+h a
a=$(wait_window "About..")
[ -n "$a" ] || fail "Help, About showed no About box"
xdotool windowfocus --sync "$a" 2>/dev/null
xdotool key --window "$a" Return 2>/dev/null
wait_unmapped "$a" || fail "OK did not close the About box"
stop

# "-version": the version line, the About box, and nothing else starts.
"$emu" -version > version.txt 2> version_err.txt &
emu_pid=$!
a=$(wait_window "About..")
[ -n "$a" ] || fail "-version showed no About box"
[ "$(cat version.txt)" = "Z7K4 SDK Version 3.2" ] || fail "-version printed '$(cat version.txt)'"
xdotool windowfocus --sync "$a" 2>/dev/null
xdotool key --window "$a" Return 2>/dev/null
for _ in $(seq 100); do kill -0 "$emu_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$emu_pid" 2>/dev/null && fail "-version did not end after OK"
wait "$emu_pid"
rc=$?
emu_pid=""
[ "$rc" -eq 0 ] || fail "-version ended with $rc"
[ ! -e LogsAndTraces ] || fail "-version started the simulation"

# "-tckCldc URL": the test kit's window exists (hidden) from the start. The server is always
# busy, so the kit's loop waits.
python3 - > tck_port.txt <<'PY' &
import http.server, sys
class Busy(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def do_GET(self):
        self.send_response(503); self.send_header("Content-Length", "0"); self.end_headers()
s = http.server.HTTPServer(("127.0.0.1", 0), Busy)
print(s.server_address[1], flush=True)
s.timeout = 0.5
import time
end = time.time() + 60
while time.time() < end: s.handle_request()
PY
tck_server=$!
for _ in $(seq 100); do [ -s tck_port.txt ] && break; sleep 0.1; done
[ -s tck_port.txt ] || fail "the test kit's server did not start"
"$emu" -tckCldc "http://127.0.0.1:$(cat tck_port.txt)/next" > out.txt 2> err.txt &
emu_pid=$!
t=$(wait_window "Tck information")
[ -n "$t" ] || fail "-tckCldc made no Tck information window"
xwininfo -id "$t" | grep -q IsViewable && fail "the Tck information window shows before it is asked for"
# Tools, TCK Info shows it, with the kit loop's notes, newest first.
for _ in $(seq 20); do
  win=$(xdotool search --name "Orvel Z7K4 SDK 1.0" 2>/dev/null | head -n 1)
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key --delay 150 --window "$win" alt+t Return
  for _ in $(seq 10); do xwininfo -id "$t" | grep -q IsViewable && break 2; sleep 0.1; done
  xdotool key --window "$win" Escape Escape
done
xwininfo -id "$t" | grep -q IsViewable || fail "Tools, TCK Info did not show the window"
notes=""
for _ in $(seq 60); do
  xdotool windowfocus --sync "$t" 2>/dev/null
  notes=$(box_text "$t")
  [[ "$notes" == *"/ Getting next test from /next"* ]] && break
  sleep 0.5
done
[[ "$notes" == *"/ Getting next test from /next"* ]] || fail "no note of the kit's loop in the window: '$notes'"
kill "$tck_server" 2>/dev/null
exit 0
