#!/bin/bash
# The SIM image file through the real binary: a first run makes it whole with the owner's
# rights only, a close keeps it, and no trace shows the codes.
# Usage: sim_file_test.sh <z7k4emu> <language package>
set -u
emu="$1"
package="$2"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../emulator_env.sh" "$package" ALL

fail() { echo "FAIL: $*"; cat err.txt 2>/dev/null; exit 1; }

"$emu" > out.txt 2> err.txt &
pid=$!
for _ in $(seq 600); do
  [ -s sim_init.sd ] && grep -a -q 'DEBUG: ShellKvmStart' LogsAndTraces/trace.log 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -f sim_init.sd ] || { kill -KILL "$pid"; fail "no sim_init.sd"; }
python3 "$here/check_sim_file.py" sim_init.sd || { kill -KILL "$pid"; fail "the new SIM's fields"; }
[ "$(stat -c %a sim_init.sd)" = 600 ] || { kill -KILL "$pid"; fail "mode $(stat -c %a sim_init.sd), not 600"; }
[ "$(stat -c %a "$HOME/.config/Orvel/Z7K4 SDK.ini")" = 600 ] || { kill -KILL "$pid"; fail "the settings are readable by others"; }
cp sim_init.sd first.sd
kill -TERM "$pid"
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "exit code $rc"
cmp -s first.sd sim_init.sd || fail "the close changed the SIM's contents"
grep -a -q 'File sim_init.sd has been created.' LogsAndTraces/trace.log || fail "no creation trace"
if grep -a -q -e '0958' -e '90817263' LogsAndTraces/trace.log; then fail "a code reached the trace log"; fi
echo "PASS"
