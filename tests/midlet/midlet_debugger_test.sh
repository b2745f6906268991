#!/bin/bash
# A MIDlet under Debian's jdb: jdb listens, the emulator starts the suite with "-debugger
# -port"; a breakpoint in the MIDlet's startApp is hit, and cont runs it to its end.
#   midlet_debugger_test.sh <jdb> <z7k4emu> <language package> <Hello.jad>
set -u
jdb=$1 emu=$2 package=$3 jad=$4
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../emulator_env.sh" "$package"
printf '[General]\nClose_On_Debug=0\n' > "$HOME/.config/Orvel/Z7K4 SDK.ini"
jdb_pid='' emu_pid=''
cleanup() {
  exec 3>&- 2>/dev/null
  [ -n "$emu_pid" ] && kill -KILL "$emu_pid" 2>/dev/null
  [ -n "$jdb_pid" ] && kill "$jdb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $1"
  echo "---- jdb said:"; cat "$work/jdb.out"
  echo "---- the emulator said:"; cat "$work/emu.out" "$work/emu.err" 2>/dev/null
  exit 1
}

seen=0
expect() {
  local deadline=$((SECONDS + 60))
  while (( SECONDS < deadline )); do
    local rest
    rest=$(tail -c +$((seen + 1)) "$work/jdb.out")
    if [[ "$rest" == *"$1"* ]]; then
      local before=${rest%%"$1"*}
      seen=$((seen + ${#before} + ${#1}))
      return 0
    fi
    sleep 0.05
  done
  fail "jdb never said: $1"
}
send() { echo "$1" >&3; }

mkfifo "$work/in"
"$jdb" -listen 0 < "$work/in" > "$work/jdb.out" 2>&1 &
jdb_pid=$!
exec 3> "$work/in"
expect "Listening at address: "
port=$(sed -n 's/.*Listening at address: [^:]*:\([0-9]*\).*/\1/p' "$work/jdb.out" | head -1)
[ -n "$port" ] || fail "no port"
"$emu" -debugger -port "$port" -Xdescriptor "$jad" > "$work/emu.out" 2> "$work/emu.err" &
emu_pid=$!

expect "VM Started:"
send "stop in Hello.startApp"
expect "Hello.startApp"
send "cont"
expect 'Breakpoint hit: "thread=main", Hello.startApp()'
grep -q '^startApp$' "$work/emu.out" && fail "startApp ran past the breakpoint"
send "cont"
for _ in $(seq 600); do
  grep -q '^timer 2$' "$work/emu.out" && break
  sleep 0.1
done
grep -q '^timer 2$' "$work/emu.out" || fail "the MIDlet did not run to its end"
echo "PASS"
