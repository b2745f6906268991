#!/bin/bash
# A MIDlet under Debian's jdb: jdb listens, the emulator starts the suite with "-debugger
# -port"; a breakpoint in the MIDlet's startApp is hit, and cont runs it to its end.
#   midlet_debugger_test.sh <jdb> <z7k4emu> <language package> <Hello.jad>
set -u
jdb=$1 emu=$2 package=$3 jad=$4
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../emulator_env.sh" "$package"
printf '[General]\nClose_On_Debug=0\n' > "$HOME/.config/Orvel/Z7K4 SDK.ini"
emu_pid=''
program_name='the emulator' program_files="$work/emu.out $work/emu.err" expect_seconds=60
. "$here/../jdb_driver.sh"
cleanup() {
  exec 3>&- 2>/dev/null
  [ -n "$emu_pid" ] && kill -KILL "$emu_pid" 2>/dev/null
  [ -n "$jdb_pid" ] && kill "$jdb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

jdb_listen "$jdb"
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
