#!/bin/bash
# The window as a person uses it, on a virtual X display: its size and title, a click on a
# key and the PC key of the same key reaching the key's port, the size toggle, and closing
# it saving the window's position for the next start.
# Usage: window_xvfb.sh <z7k4emu> <language package>
set -u
emu="$1"
package="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceFilter=PCKT_KEY_EVENT\nTraceLog=1\nWindowLeft=40\nWindowTop=30\n'

start() {
  emu_start
  # Until the first frame or the first second passes, keys may still be on their way.
  sleep 1
}

# File, Exit, as a person closes it (there is no window manager for a close box here).
stop() {
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key --window "$win" alt+f x
  for _ in $(seq 300); do kill -0 "$emu_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$emu_pid" 2>/dev/null && fail "the emulator did not end after File, Exit"
  wait "$emu_pid"
  rc=$?
  emu_pid=""
}

geometry() { xwininfo -id "$win" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF} /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'; }

# The colour of one window pixel, as "R G B", from an X window dump.
pixel() {  # x y
  xwd -id "$win" -silent | python3 -c '
import struct, sys
d = sys.stdin.buffer.read()
h = struct.unpack(">25I", d[:100])
size, order, bpp, stride, ncolors = h[0], h[7], h[11], h[12], h[19]
x, y = int(sys.argv[1]), int(sys.argv[2])
at = size + ncolors * 12 + y * stride + x * bpp // 8
v = int.from_bytes(d[at:at + bpp // 8], "little" if order == 0 else "big")
print((v >> 16) & 255, (v >> 8) & 255, v & 255)' "$1" "$2"
}
brightness() { read -r r g b <<< "$1"; echo $((r + g + b)); }

log=LogsAndTraces/trace.log
key_lines() { grep -o 'Key 5 [A-Za-z]*' "$log" 2>/dev/null | tr '\n' ' '; }
wait_keys() {  # count
  for _ in $(seq 100); do
    [ "$(grep -c 'Key 5 ' "$log" 2>/dev/null)" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

settled=0
start
read -r x y w h < <(geometry)
[ "$w" -eq 330 ] || fail "window width $w, not the skin's 330"
[ "$x" -eq 40 ] && [ "$y" -ge 30 ] || fail "the stored position 40,30 was not used: $x,$y"
menu=$((h - 741))
[ "$menu" -gt 0 ] && [ "$menu" -lt 60 ] || fail "window height $h does not hold the 741-pixel skin and a menu bar"

# A pixel of the LCD's empty middle (LCD 48,30 at twice the size from the skin's 72,198):
# once the power-up's frames have settled it keeps its colour until a key lights it up.
glass_x=168; glass_y=$((258 + menu))
before=""
for _ in $(seq 150); do
  now=$(pixel $glass_x $glass_y)
  [ -n "$before" ] && [ "$now" = "$before" ] && [ "$settled" -ge 10 ] && break
  [ "$now" = "$before" ] && settled=$((settled + 1)) || settled=0
  before=$now
  sleep 0.1
done

# Key 5's outline lies in the box 126,546 - 201,585 of the skin.
xdotool mousemove --window "$win" 163 $((565 + menu)) mousedown 1
sleep 0.3
xdotool mouseup 1
wait_keys 2 || fail "the click did not reach key 5: $(key_lines)"
# The key turned the display light on: the glass is brighter.
for _ in $(seq 100); do lit=$(pixel $glass_x $glass_y); [ "$lit" != "$before" ] && break; sleep 0.1; done
[ "$(brightness "$lit")" -gt "$(brightness "$before")" ] || fail "the display light did not follow the key: $before then $lit"
xdotool key --window "$win" 5
wait_keys 4 || fail "PC key 5 did not reach key 5: $(key_lines)"
[ "$(key_lines)" = "Key 5 Pressed Key 5 Released Key 5 Pressed Key 5 Released " ] || fail "order: $(key_lines)"

# The size toggle: Windows, Resize.
xdotool key --window "$win" alt+w Return
for _ in $(seq 50); do read -r _ _ w2 _ < <(geometry); [ "$w2" -eq 165 ] && break; sleep 0.1; done
[ "$w2" -eq 165 ] || fail "the size toggle gave width $w2"

xdotool windowmove "$win" 200 150
sleep 0.5
stop
[ "$rc" -eq 0 ] || fail "exit code $rc after closing the window"
grep -q '^WindowLeft=200' "$HOME/.config/Orvel/Z7K4 SDK.ini" || fail "the position was not saved: $(grep Window "$HOME/.config/Orvel/Z7K4 SDK.ini")"
grep -q '^ScaleX=2' "$HOME/.config/Orvel/Z7K4 SDK.ini" || fail "the scale was not saved"

start
read -r x y w h < <(geometry)
[ "$x" -eq 200 ] || fail "the next start is at $x,$y, not where the window was closed"
[ "$w" -eq 165 ] || fail "the next start has width $w, not the saved half size"
stop
echo "PASS"
