# Drives Debian's jdb for the debugger tests, one command at a time once jdb has answered the
# one before. Source it with $work (a scratch folder), $program_name and $program_files (what
# the debugged program wrote) set; `jdb_listen JDB` starts jdb listening and sets $jdb_pid and
# $port, `expect TEXT` waits for TEXT in jdb's output after what was seen so far (the limit,
# $expect_seconds, only guards against a hang), `send CMD` types a command.
jdb_pid=''
seen=0
expect_seconds=${expect_seconds:-30}

fail() {
  echo "FAIL: $1"
  echo "---- jdb said:"; cat "$work/jdb.out"
  echo "---- $program_name said:"
  # shellcheck disable=SC2086
  cat $program_files 2>/dev/null
  exit 1
}

expect() {
  local deadline=$((SECONDS + expect_seconds))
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

jdb_listen() {
  mkfifo "$work/in"
  "$1" -listen 0 < "$work/in" > "$work/jdb.out" 2>&1 &
  jdb_pid=$!
  exec 3> "$work/in"
  expect "Listening at address: "
  port=$(sed -n 's/.*Listening at address: [^:]*:\([0-9]*\).*/\1/p' "$work/jdb.out" | head -1)
  [ -n "$port" ] || fail "no port"
}
