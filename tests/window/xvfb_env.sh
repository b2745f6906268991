# The window tests' common ground, sourced with $emu and $package set and the trace settings
# as its argument: a scratch folder with its own HOME, the language package and the settings
# file; `fail`; a virtual X display of its own (Xvfb picks a free number itself and writes it
# once it listens, so parallel runs never race for one), torn down with the emulator on exit;
# `emu_start` starts the emulator with its arguments and sets $emu_pid and $win, its main window.
work="$(mktemp -d)"
cd "$work" || exit 1
export HOME="$work/home"
unset XDG_CONFIG_HOME QT_QPA_PLATFORM
export Z7K4_AUDIO=null
# No session bus: libdbus would try to reach one and leave a buffer the leak checker reports.
export DBUS_SESSION_BUS_ADDRESS=disabled:
mkdir -p "$HOME/.config/Orvel"
cp "$package" A_package.ppm
printf '[General]\n%b' "$1" > "$HOME/.config/Orvel/Z7K4 SDK.ini"

fail() { echo "FAIL: $*"; cat err.txt 2>/dev/null; exit 1; }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> display.txt > xvfb.log 2>&1 &
xvfb=$!
emu_pid=""
cleanup() {
  [ -n "$emu_pid" ] && kill -KILL "$emu_pid" 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 600); do [ -s display.txt ] && break; sleep 0.1; done
[ -s display.txt ] || fail "Xvfb did not start: $(cat xvfb.log)"
export DISPLAY=":$(head -n 1 display.txt)"
for _ in $(seq 300); do xdpyinfo > /dev/null 2>&1 && break; sleep 0.1; done

# Windows by a part of their title. Generous bounds: a loaded machine (a parallel suite under the sanitizers) is slow to map.
wait_window() {  # name: prints the window id
  local w=""
  for _ in $(seq 300); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -n 1)
    [ -n "$w" ] && break
    sleep 0.1
  done
  echo "$w"
}
wait_gone() { for _ in $(seq 50); do [ -z "$(xdotool search --name "$1" 2>/dev/null)" ] && return 0; sleep 0.1; done; return 1; }

emu_start() {
  "$emu" "$@" > out.txt 2> err.txt &
  emu_pid=$!
  win=""
  for _ in $(seq 300); do
    win=$(xdotool search --name "Orvel Z7K4 SDK 1.0" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || fail "no window"
}
