#!/bin/bash
# jdb listens, vmrun -debugger connects; each jdb command is sent once jdb has answered the
# one before, and the test wants jdb's answers and the program's own output.
#   jdb_test.sh <jdb> <vmrun> <classes of DebugTarget>
set -u
jdb=$1 vmrun=$2 classes=$3
work=$(mktemp -d)
vm_pid=''
program_name='the program' program_files="$work/vm.out $work/vm.err"
. "$(cd "$(dirname "$0")" && pwd)/../jdb_driver.sh"
cleanup() {
  exec 3>&- 2>/dev/null
  [ -n "$vm_pid" ] && kill "$vm_pid" 2>/dev/null
  [ -n "$jdb_pid" ] && kill "$jdb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

jdb_listen "$jdb"
"$vmrun" -debugger -port "$port" -cp "$classes" DebugTarget > "$work/vm.out" 2> "$work/vm.err" &
vm_pid=$!

expect "VM Started:"
send "stop at DebugTarget:9"
expect "Set breakpoint DebugTarget:9"
# Lazy is loaded later: the breakpoint waits for it to be prepared.
send "stop in Lazy.value"
expect "Deferring breakpoint Lazy.value"
send "cont"
expect 'Breakpoint hit: "thread=main", Lazy.value(), line=30 bci=0'
# Steps: out of Lazy.value, over the rest of line 19, into compute.
send "step up"
expect 'Step completed: "thread=main", DebugTarget.main(), line=19'
send "next"
expect 'Step completed: "thread=main", DebugTarget.main(), line=20'
send "step"
expect 'Step completed: "thread=main", DebugTarget.compute(), line=8 bci=0'
send "cont"
expect 'Breakpoint hit: "thread=main", DebugTarget.compute(), line=9 bci=4'
send "where"
expect "[1] DebugTarget.compute (DebugTarget.java:9)"
expect "[2] DebugTarget.main (DebugTarget.java:20)"
send "print local"
expect "local = 42"
send "print base"
expect "base = 21"
send "print DebugTarget.counter"
expect "DebugTarget.counter = 41"
send "print DebugTarget.label"
expect 'DebugTarget.label = "target"'
send "threads"
expect "main running (at breakpoint)"
send "cont"
expect "The application exited"

wait "$vm_pid"
rc=$?
vm_pid=''
[ "$rc" -eq 0 ] || fail "vmrun exited $rc"
[ "$(cat "$work/vm.out")" = "result 88" ] || fail "the program's output"
echo "1 passed, 0 failed"
