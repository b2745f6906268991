#!/bin/bash
# Whole-emulator checks of the command line: run the real binary in a fresh folder with a
# fresh HOME and compare what it prints and how it exits.
# Usage: cli_test.sh <z7k4emu> <case> <language package>
set -u
emu="$1"
case_name="$2"
package="$3"
. "$(cd "$(dirname "$0")" && pwd)/../emulator_env.sh" "$package"

fail() { echo "FAIL: $*"; exit 1; }

expect_file() {  # expected actual what
  if ! cmp -s "$1" "$2"; then
    echo "--- expected $3"; cat -A "$1"; echo "--- actual $3"; cat -A "$2"
    fail "$3 differs"
  fi
}

help_text() {
  printf 'Emulator info: The application supports the following arguments:\n\n'
  printf -- '-uiport\t\tTCP/IP port number between phone software and UI\n'
  printf -- '-pswsimport\tTCP/IP phone simulator port number\n'
  printf -- '-wspport\t\tTCP/IP WSP port number\n'
  printf -- '-otaport\t\tTCP/IP OTA port number\n'
  printf -- '-url\t\tURL to navigate to immediately\n'
  printf -- '-remoteaddress\tRemote address\n'
  printf -- '-help\t\tShow help on supported command line parameters and exit\n'
  printf -- '-Xdescriptor\tLocal descriptor file for the MIDlet suite to run\n'
  printf -- '-version\t\tShow version info and exit\n'
  printf -- '-ontop\t\tkeeps the emulator window always on top\n'
  printf -- '-http_proxy\tspecifies an HTTP proxy to use for networking\n'
  printf -- '-debugger\truns the application with debugging enabled\n'
  printf -- '-port\t\tTCP/IP port number between VM and debug proxy. Default value is 2800\n'
  printf -- '-classpath\tSpecifies the directories and JAR files to be searched for classes. \n\t\tMay include both library and application class directories and JAR packages\n'
  printf -- '-parent_port\tSpecifies a TCP/IP port to which the emulator must connect to \n\t\tand exit when the port is closed. This is used to detect when parent process \n\t\t(Java VM running the emulator wrapper) has exited. \n\t\tThen native emulator must also exit when it detects that the port has been closed.\n'
  printf -- '-heapsize\t\tSpecifies the heap size available for MIDLets\n'
  printf '\n'
}

# Runs the emulator until a shell condition holds (at most 60 s), then asks it to end as a
# person closing its window would; rc is its exit code.
run_until() {  # condition [arguments...]
  local condition="$1"
  shift
  "$emu" "$@" > out.txt 2> err.txt &
  local pid=$!
  for _ in $(seq 600); do
    eval "$condition" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  rc=$?
}

started() { grep -q '^Emulator start:' out.txt 2>/dev/null; }

write_settings() {  # filter log
  mkdir -p "$HOME/.config/Orvel"
  printf '[General]\nTraceFilter=%s\nTraceLog=%s\n' "$1" "$2" > "$HOME/.config/Orvel/Z7K4 SDK.ini"
}

case "$case_name" in
  help)
    run_until started -help
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    help_text > want.txt
    expect_file want.txt err.txt "standard error"
    printf 'Emulator start: %s -help\n' "$emu" > want_out.txt
    expect_file want_out.txt out.txt "standard output"
    [ ! -e Settings.ini ] || fail "-help created Settings.ini"
    [ ! -e LogsAndTraces ] || fail "-help made the log directory"
    ;;
  version)
    "$emu" -version > out.txt 2> err.txt
    rc=$?
    [ "$rc" -eq 0 ] || fail "exit code $rc"
    printf 'Z7K4 SDK Version 3.2\n' > want.txt
    expect_file want.txt out.txt "standard output"
    [ ! -s err.txt ] || fail "unexpected standard error: $(cat err.txt)"
    [ ! -e Settings.ini ] || fail "-version started the simulation"
    ;;
  unknown)
    "$emu" -foo > out.txt 2> err.txt
    rc=$?
    [ "$rc" -ne 0 ] || fail "exit code 0 after an unknown option"
    printf 'Emulator error: Unknown cmdline parameter given\n\nParamater: -foo\n' > want.txt
    expect_file want.txt err.txt "standard error"
    ;;
  plain)
    run_until 'started && [ -e Settings.ini ]' 
    [ "$rc" -eq 0 ] || fail "exit code $rc: $(cat err.txt)"
    [ -e Settings.ini ] || fail "no Settings.ini"
    [ ! -e LogsAndTraces/trace.log ] || fail "a log was written with tracing off"
    ;;
  trace_on)
    write_settings "EsimMain,OSTaskCreate" 1
    run_until "grep -q 'EsimMain: Status' LogsAndTraces/trace.log 2>/dev/null"
    [ "$rc" -eq 0 ] || fail "exit code $rc: $(cat err.txt)"
    log=LogsAndTraces/trace.log
    [ -s "$log" ] || fail "no log file"
    grep -q 'Orvel Z7K4 started at' "$log" || fail "no header in the log"
    grep -q '^Function call: EsimMain: Status: 4 tasks, 0 semaphores, 6 mailboxes, 145 HWs' "$log" ||
      fail "no EsimMain line in the log"
    grep -q '^Function call: OSTaskCreate: Name=cc_task, Handle=2000, Type=RUN, Priority=3 $' "$log" ||
      fail "no OSTaskCreate line in the log"
    if grep -q 'OSMboxCreate' "$log"; then fail "the filter let OSMboxCreate through"; fi
    ;;
  trace_off)
    write_settings "" 0
    run_until started
    [ "$rc" -eq 0 ] || fail "exit code $rc: $(cat err.txt)"
    [ ! -e LogsAndTraces/trace.log ] || fail "a log was written with tracing off"
    ;;
  make_run)
    # `make run` keeps the handset's files in its own folder, never in the build folder that
    # `make clean` removes. The build is the one under test; a fresh run folder here.
    src="$(cd "$(dirname "$0")/../.." && pwd)"
    build="$(cd "$(dirname "$emu")" && pwd)"
    unset MAKEFLAGS MFLAGS MAKELEVEL
    # "hello" is no UI port: the start ends once the settings file is written.
    timeout 120 make -s -C "$src" -o build run BUILD="$build" RUN_DIR="$work/run" ARGS=hello > out.txt 2> err.txt
    [ -e "$work/run/A_package.ppm" ] || fail "no language package in the run folder: $(cat err.txt)"
    [ -e "$work/run/Settings.ini" ] || fail "the emulator did not work in the run folder: $(cat out.txt err.txt)"
    grep -q 'Unknown cmdline parameter given' err.txt || fail "the emulator did not run: $(cat err.txt)"
    ;;
  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
