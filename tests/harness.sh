#!/bin/sh
# Tries the start that every test program shares (testmain.cpp) on the probe
# test program (test_harness.cpp), in a temporary folder of its own:
#  - CTest, with the test properties given, reports a run whose cases
#    skipped as skipped, and one that also failed, or that aborted after its
#    totals, as failed;
#  - SIGTERM or SIGHUP to a running test program ends it with 128 + the
#    signal, ends its copy and removes its folders within 2 seconds;
#  - the folders of a run that was killed (SIGKILL) are removed by the next
#    run, and those of a running one, look-alikes without its in-use file
#    and a link to a left root are not.
#   harness.sh <probe> <ctest> <test property>...
set -u
probe=$1 ctest=$2
shift 2
top=$(mktemp -d "${TMPDIR:-/tmp}/hyakumasu-harness.XXXXXX")
trap 'rm -rf "$top"' EXIT
# Every run of the probe makes its folders here.
export TMPDIR="$top/tmp"
mkdir "$TMPDIR" "$top/ctest" "$top/elsewhere"
failed=0
fail() { echo "harness: $*"; failed=1; }

# How CTest reports the probe's runs: name, report, functions, environment.
cases='passes Passed passes HM_PROBE_ABORT_AT_EXIT=0
skips Skipped skips HM_PROBE_ABORT_AT_EXIT=0
fails_after_skip Failed skips,fails HM_PROBE_ABORT_AT_EXIT=0
aborts_after_skip Failed skips HM_PROBE_ABORT_AT_EXIT=1'
properties=""
for p in "$@"; do properties="$properties \"$p\""; done
echo "$cases" | while read -r name report functions environment; do
  echo "add_test($name \"$probe\" $(echo "$functions" | tr , ' '))"
  echo "set_tests_properties($name PROPERTIES $properties ENVIRONMENT \"$environment\")"
done > "$top/ctest/CTestTestfile.cmake"
"$ctest" --test-dir "$top/ctest" > "$top/ctest.log" 2>&1
echo "$cases" | while read -r name report functions environment; do
  line=$(grep "Test *#[0-9]*: $name " "$top/ctest.log")
  case $line in
    *'***Skipped'*) got=Skipped ;;
    *' Passed '*) got=Passed ;;
    *) got=Failed ;;
  esac
  [ "$got" = "$report" ] || { echo "harness: CTest reports $name as $got, not $report:"; cat "$top/ctest.log"; exit 1; }
done || failed=1

# Starts the probe's waiting case in the background and waits (10 seconds
# at most) until its copy runs; $n numbers the run. Sets $harness to the
# process of the test program and $copy to that of its copy; the program's
# exit code goes to $top/status$n once it ends.
n=0
start_waiting() {
  n=$((n + 1))
  (HM_PROBE_READY="$top/ready$n" "$probe" waits > "$top/waits$n.log" 2>&1 &
   echo $! > "$top/harness$n"; wait $!; echo $? > "$top/status$n") &
  i=0
  until [ -s "$top/ready$n" ] || [ $i -eq 100 ]; do sleep 0.1; i=$((i + 1)); done
  harness=$(cat "$top/harness$n")
  copy=$(cat "$top/ready$n" 2>/dev/null) || { fail "the probe did not start:"; cat "$top/waits$n.log"; }
}

# Waits 2 seconds at most until run $n has ended and its copy $copy is gone.
ended() {
  i=0
  until { [ -s "$top/status$n" ] && ! kill -0 "$copy" 2>/dev/null; } || [ $i -eq 20 ]; do
    sleep 0.1; i=$((i + 1))
  done
  [ -s "$top/status$n" ] && ! kill -0 "$copy" 2>/dev/null
}

for row in "TERM 143" "HUP 129"; do
  signal=${row% *} code=${row#* }
  start_waiting
  kill -s $signal "$harness"
  ended || fail "SIG$signal to a test program left it or its copy running for 2 s"
  status=$(cat "$top/status$n" 2>/dev/null)
  [ "$status" = "$code" ] || fail "SIG$signal ended a test program with ${status:-nothing}"
  left=$(ls -A "$TMPDIR")
  [ -z "$left" ] || { fail "SIG$signal to a test program left $left"; rm -rf "${TMPDIR:?}"/*; }
done

# A running run, and a killed one.
start_waiting
running=$(ls "$TMPDIR")
running_harness=$harness running_copy=$copy running_n=$n
start_waiting
kill -s KILL "$harness"
ended || fail "the copy of a killed test program kept running for 2 s"
killed=$(ls "$TMPDIR" | grep -vx "$running")
[ -n "$killed" ] || fail "a killed test program left no folders to try their removal on"
# Look-alikes that the next run leaves alone beside the running run's
# folders: a folder named as a root without its in-use file, and a link
# named as a root to a copy of the killed run's folders.
mkdir "$TMPDIR/hyakumasu-test.000000"
cp -a "$TMPDIR/$killed" "$top/elsewhere/"
ln -s "$top/elsewhere/$killed" "$TMPDIR/hyakumasu-test.111111"
kept=$(cd "$TMPDIR" && ls -A | grep -vx "$killed")
"$probe" passes > "$top/passes.log" 2>&1 || { fail "the next run failed:"; cat "$top/passes.log"; }
[ "$(cd "$TMPDIR" && ls -A)" = "$kept" ] || fail "the next run left $(ls -A "$TMPDIR"), not $kept"
[ -e "$top/elsewhere/$killed/in-use" ] || fail "the next run removed what a link named as a root leads to"
harness=$running_harness copy=$running_copy n=$running_n
kill -s TERM "$harness"
ended || fail "SIGTERM to the running test program left it running"
exit $failed
