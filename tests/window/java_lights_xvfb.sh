#!/bin/bash
# A MIDlet's lights in the handset window, on a virtual X display: the sound MIDlet waits,
# switches the display light on (the LCD's glass is brightened), waits and switches it off (the
# glass goes back to its unlit colour), all while the screen itself does not change.
# Usage: java_lights_xvfb.sh <z7k4emu> <language package> <Sound.jar>
set -u
emu="$1"
package="$2"
jar="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/xvfb_env.sh" 'TraceLog=1\n'

cp "$jar" Sound.jar
printf '%s\n' "MIDlet-Name: Sound" "MIDlet-Version: 1.0" "MIDlet-Vendor: Z7K4 tests" \
  "MIDlet-Jar-URL: Sound.jar" "MIDlet-Jar-Size: $(stat -c %s Sound.jar)" "MIDlet-1: Sound, , SoundMidlet" \
  "Sound-Wait: 3000" > Sound.jad
wait_out() {  # text [tenths]
  for _ in $(seq "${2:-600}"); do grep -qF -- "$1" out.txt 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
# The brightest colour (r + g + b) in the LCD's place on the skin (72,198, twice 96 x 65): the
# glass's background, brightened while the light is on.
glow() {
  xwd -id "$win" -silent | python3 -c '
import struct, sys
d = sys.stdin.buffer.read()
h = struct.unpack(">25I", d[:100])
size, order, bpp, stride, ncolors = h[0], h[7], h[11], h[12], h[19]
top, best = int(sys.argv[1]), 0
for y in range(top + 198, top + 328, 3):
    for x in range(72, 264, 3):
        at = size + ncolors * 12 + y * stride + x * bpp // 8
        v = int.from_bytes(d[at:at + bpp // 8], "little" if order == 0 else "big")
        best = max(best, ((v >> 16) & 255) + ((v >> 8) & 255) + (v & 255))
print(best)' "$menu"
}
glow_until() {  # above|below level: waits for the glass to get there
  local now=""
  for _ in $(seq 100); do
    now=$(glow)
    if [ "$1" = above ]; then [ "$now" -gt "$2" ] && return 0; else [ "$now" -lt "$2" ] && return 0; fi
    sleep 0.1
  done
  echo "glass at $now"
  return 1
}

emu_start -Xdescriptor "$work/Sound.jad"
read -r _ _ _ wh < <(xwininfo -id "$win" | awk '/Width:/{w=$NF} /Height:/{h=$NF} END{print 0, 0, w, h}')
menu=$((wh - 741))
wait_out "waiting" || fail "the MIDlet did not start: $(cat out.txt)"
sleep 1
unlit=$(glow)
wait_out "lights on" 150 || fail "the MIDlet did not switch the lights on: $(cat out.txt)"
glow_until above "$unlit" || fail "the lights did not come on when the MIDlet switched them on (unlit $unlit)"
lit=$(glow)
wait_out "lights off" 150 || fail "the MIDlet did not switch the lights off: $(cat out.txt)"
glow_until below "$lit" || fail "the lights stayed on after the MIDlet switched them off (lit $lit)"
[ "$(glow)" -le "$unlit" ] || fail "the glass is not back to its unlit colour: $(glow), unlit $unlit"
wait_out "listener fired" || fail "the MIDlet's sound did not end: $(cat out.txt)"
echo "PASS"
