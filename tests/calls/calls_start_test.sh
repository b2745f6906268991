#!/bin/bash
# Power-up through the real binary: the handset registers with the simulated network (the
# registration answer sets the service state), the SIM start-up result is read once, and a
# SIM without its PIN check reports so.
# Usage: calls_start_test.sh <z7k4emu> <language package>
set -u
emu="$1"
package="$2"
work="$(mktemp -d)"
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
cd "$work" || exit 1
export HOME="$work/home"
unset XDG_CONFIG_HOME
export QT_QPA_PLATFORM=offscreen
export Z7K4_AUDIO=null
mkdir -p "$HOME/.config/Orvel"
printf '[General]\nTraceFilter=ALL\nTraceLog=1\n' > "$HOME/.config/Orvel/Z7K4 SDK.ini"
cp "$package" A_package.ppm

fail() { echo "FAIL: $*"; cat err.txt 2>/dev/null; echo "$work"; exit 1; }

# Runs the emulator until the log holds every pattern given (at most 30 s), then stops it.
run_until() {
  rm -rf LogsAndTraces
  "$emu" > out.txt 2> err.txt &
  local pid=$! found=0
  for _ in $(seq 300); do
    found=1
    for p in "$@"; do grep -a -q -- "$p" LogsAndTraces/trace.log 2>/dev/null || found=0; done
    [ "$found" = 1 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ "$found" = 1 ]
}

run_until 'Function=ServStateInterrupt' 'UI_SIM_INIT_OK' ||
  fail "no registration or no SIM start-up result within 30 s"
[ "$(grep -a -c 'UI_SIM_INIT_OK' LogsAndTraces/trace.log)" = 1 ] || fail "the SIM start-up ran more than once"
grep -a -q 'Function=nw_message_interrupt' LogsAndTraces/trace.log || fail "the network got no frame"
[ -s sim_init.sd ] || fail "no sim_init.sd"

# The PIN check switched off in the SIM's image.
printf '\x00' | dd of=sim_init.sd bs=1 seek=$((0x2F8F)) conv=notrunc status=none
run_until 'UI_SIM_PIN_DISABLED' || fail "a SIM without its PIN check is not reported"
grep -a -q 'UI_SIM_INIT_OK' LogsAndTraces/trace.log && fail "UI_SIM_INIT_OK with the PIN check off"
echo "PASS"
