#!/bin/bash
# Whole-emulator checks of the MIDlet launch: "-Xdescriptor" descriptors, and the test kit's
# loop against a small test server. The Java application traces what it was asked to run.
# Usage: midlet_launch_test.sh <z7k4emu> <case> <language package>
set -u
emu="$1"
case_name="$2"
package="$3"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/../emulator_env.sh" "$package" DEBUG,JavaAppl,TckThread
server_pid=""
emu_pid=""
cleanup() {
  [ -n "$emu_pid" ] && kill -KILL "$emu_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
log=LogsAndTraces/trace.log

fail() {
  echo "FAIL: $*"
  echo "--- standard error"; cat err.txt 2>/dev/null
  echo "--- trace"; grep -a . "$log" 2>/dev/null | tail -n 30
  [ -f requests.txt ] && { echo "--- requests"; cat requests.txt; }
  exit 1
}

# Waits up to 60 s for a shell condition; false when it never held.
wait_for() {
  for _ in $(seq 600); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

start() {  # arguments...
  "$emu" "$@" > out.txt 2> err.txt &
  emu_pid=$!
}
# Asks the emulator to end as a person closing its window would; rc is its exit code.
stop() {
  kill -TERM "$emu_pid" 2>/dev/null
  wait_exit
}
wait_exit() {
  for _ in $(seq 600); do
    kill -0 "$emu_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$emu_pid" 2>/dev/null
  wait "$emu_pid"
  rc=$?
  emu_pid=""
}

traced() { grep -a -q -F -- "$1" "$log" 2>/dev/null; }
noted() { grep -q -F -- "$1" err.txt 2>/dev/null; }
up() { grep -a -q 'JavaAppl\|DEBUG\|TckThread' "$log" 2>/dev/null || noted 'Emulator'; }

jad() {  # name, text
  printf '%b' "$2" > "$1"
}

# A descriptor's case: runs until the start or a note shows, then checks both.
descriptor_case() {  # jad, expect-start (yes/no), note or "", extra arguments...
  local file="$1" want_start="$2" note="$3"
  shift 3
  start -Xdescriptor "$work/$file" "$@"
  if [ "$want_start" = yes ]; then
    wait_for "traced 'JavaAppl: run'" || fail "no start of the Java application"
  else
    wait_for "traced 'DEBUG: ShellKvmStart'" || fail "the phone never asked for Java"
    # A start would be posted by now; the UI task takes it within its next pass.
    sleep 1
    traced 'JavaAppl: run' && fail "the Java application was started"
  fi
  if [ -n "$note" ]; then
    wait_for "noted \"$note\"" || fail "no note \"$note\""
  fi
  stop
}

free_port() {
  python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

server() {  # answers...
  python3 "$here/tck_server.py" port.txt requests.txt "$@" &
  server_pid=$!
  wait_for '[ -s port.txt ]' || fail "the test server did not start"
  http_port=$(cat port.txt)
}
requests() { [ -f requests.txt ] && wc -l < requests.txt || echo 0; }

tck_start() {  # mode option, delay
  ui_port=$(free_port)
  start "$1" "http://127.0.0.1:$http_port/next" -tck_delay "$2" -uiport "$ui_port" -remoteaddress 127.0.0.2 \
    -pswsimport "$(free_port)"
}

case "$case_name" in
  descriptor_bare_name)
    head -c 1000 /dev/zero > app.jar
    jad app.jad 'MIDlet-Name: A\nMIDlet-Jar-URL:  app.jar  \nMIDlet-Jar-URL: other.jar\n'
    descriptor_case app.jad yes ""
    traced "DEBUG: Java JAR Filepath=$work/app.jar, length=$(( ${#work} + 8 ))" || fail "no JAR path trace"
    traced "DEBUG: Starting midlet from $work/app.jar" || fail "no start trace"
    traced "JavaAppl: run $work/app.jar class com.sun.midp.Main" || fail "application 150 not started with the path"
    ;;
  descriptor_without_jar_url)
    jad app.jad 'MIDlet-Name: A\n'
    descriptor_case app.jad no "MIDlet-Jar-URL not specified in jad file"
    noted "Initializion of KVM failed" || fail "no fatal report of the failed start"
    ;;
  descriptor_missing_jar)
    jad app.jad 'MIDlet-Jar-URL: gone.jar\n'
    descriptor_case app.jad no "File: $work/gone.jar not found!"
    ;;
  descriptor_jar_too_big)
    head -c 102401 /dev/zero > big.jar
    jad app.jad 'MIDlet-Jar-URL: big.jar\n'
    descriptor_case app.jad no "The midlet is too big. Maximum size allowed 100 Kb"
    ;;
  descriptor_jar_at_the_limit)
    head -c 102400 /dev/zero > ok.jar
    jad app.jad 'MIDlet-Jar-URL: ok.jar\n'
    descriptor_case app.jad yes ""
    ;;
  descriptor_classpath_of_zips)
    jad app.jad 'MIDlet-Name: A\n'
    descriptor_case app.jad no "" -classpath "a.zip;b.ZIP"
    noted 'Emulator' && fail "a note for a class path of ZIP files"
    ;;
  tck_cldc)
    server 503 503 "200:JAR-File-URL:http://127.0.0.1:PORT/t1.jar" 503
    tck_start -tckCldc 300
    wait_for "traced 'JavaAppl: run'" || fail "no start of the Java application"
    traced "JavaAppl: run http://127.0.0.1:$http_port/t1.jar class com.sun.tck.cldc.javatest.agent.CldcAgent" ||
      fail "application 150 not started with the JAR URL and the CLDC agent"
    # The busy answers were asked again after the pause, without a message.
    python3 - requests.txt <<'PY' || fail "a request after 503 came before the 500 ms pause"
import sys
t = [float(l.split()[0]) for l in open(sys.argv[1])]
sys.exit(0 if t[1] - t[0] >= 0.45 and t[2] - t[1] >= 0.45 else 1)
PY
    noted 'Emulator error' && fail "a message for a busy server"
    # The JAR's own download is refused (503): the install fails, the run ends at once and
    # the loop goes on.
    wait_for "grep -q ' /t1.jar' requests.txt" || fail "the JAR was not fetched"
    wait_for "traced 'JavaAppl: the MIDlet ended'" || fail "the failed install did not end the run"
    wait_for '[ "$(requests)" -ge 5 ]' || fail "no request after the run ended"
    # Past the network's first indications: a post of theirs racing the shutdown's heap
    # release is reported as a memory error (a fault of the call simulation's shutdown).
    sleep 5
    stop
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    ;;
  tck_midp)
    server "200:MIDlet-Jar-URL:http://127.0.0.1:PORT/m1.jar"
    tck_start -tckMidp 0
    wait_for "traced 'JavaAppl: run'" || fail "no start of the Java application"
    traced "JavaAppl: run http://127.0.0.1:$http_port/m1.jar class com.sun.midp.Main agent com.sun.tck.midp.javatest.agent.MIDletAgent" ||
      fail "application 150 not started with the MIDP agent"
    stop
    ;;
  tck_not_found)
    server 404
    tck_start -tckCldc 100
    wait_for "noted 'Conneciton to server failed!'" || fail "no connection-failed report"
    noted 'HTTP/1.1 404' || fail "the report does not hold the header"
    wait_exit
    [ "$rc" -ne 0 ] || fail "a failed connection ended with exit code 0"
    ;;
  tck_foreign_jar)
    server "200:JAR-File-URL:http://127.0.0.1:1/evil.jar" "200:JAR-File-URL:file:///etc/passwd"
    tck_start -tckCldc 100
    wait_for '[ "$(requests)" -ge 3 ]' || fail "the loop did not go on"
    traced 'JavaAppl: run' && fail "a JAR from another server was started"
    traced 'is not on the test server' || fail "no trace of the refused URL"
    stop
    ;;
  tck_close_mid_loop)
    server
    tck_start -tckCldc 100
    wait_for '[ "$(requests)" -ge 2 ]' || fail "the loop did not run"
    kill -TERM "$emu_pid"
    for _ in $(seq 50); do kill -0 "$emu_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$emu_pid" 2>/dev/null && fail "still running 5 s after the close"
    wait_exit
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
