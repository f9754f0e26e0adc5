#!/usr/bin/env bash
# The main job's script in a tree of the test's own making, whose set-up and
# build are stand-ins that write down that they ran: a malformed or too
# small --size, an existing display (--display) too small, or a bad
# --duration, is refused before either runs, naming the smallest screen; a good one reaches the set-up; a run whose build
# fails names what its kept folder holds, and only what it holds.
# Usage: run_test.sh <source-root>
set -uo pipefail
. "$(dirname "$0")/lib/source_root_arg.bash"
work=$(mktemp -d "${TMPDIR:-/tmp}/vzruntest.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/scripts" "$work/tmp"
cp "$root/scripts/run.sh" "$work/tree/scripts/"
cat >"$work/tree/scripts/setup.sh" <<'STUB'
#!/bin/bash
echo setup >>"$RUN_TEST_CALLS"
exit "${RUN_TEST_SETUP_EXIT:-0}"
STUB
cat >"$work/tree/scripts/build.sh" <<'STUB'
#!/bin/bash
echo build >>"$RUN_TEST_CALLS"
echo "[1/2] Building CXX object a.o"
echo "a.cpp:1: error: the build stand-in fails"
exit 1
STUB
chmod +x "$work/tree/scripts/"*.sh
fail=0

# run <setup's exit code> <run.sh arguments...>
run() {
  local setup_exit=$1; shift
  rm -f "$work/calls"
  env -u DISPLAY TMPDIR="$work/tmp" RUN_TEST_CALLS="$work/calls" RUN_TEST_SETUP_EXIT="$setup_exit" \
    timeout 60 bash "$work/tree/scripts/run.sh" "$@" </dev/null >"$work/out" 2>"$work/err"
  rc=$?
  calls=$(cat "$work/calls" 2>/dev/null | tr '\n' ' ')
}
refused() {  # refused <what the refusal names> <run.sh arguments...>
  local names=$1; shift
  run 0 "$@"
  if [ $rc -ne 2 ] || [ -n "$calls" ] || ! grep -qF -- "$names" "$work/err"; then
    echo "FAIL: run.sh $* should be refused (exit 2, naming \"$names\") before the set-up and the build;" \
         "it exited $rc, ran: ${calls:-nothing}; said: $(head -c 300 "$work/err")"
    fail=1
  fi
}
refused "at least 1024x720" --size 640x480
refused "at least 1024x720" --size 1280x700
refused "at least 1280x720" --size 1024x768 --video
refused "at least 1280x720" --video --size 800x600
refused "such as 1920x1080" --size 1920x1080x2
refused "such as 1920x1080" --size 1920X1080
refused "such as 1920x1080" --size 0x0
refused "from 2 to 3600" --duration 1
refused "from 2 to 3600" --duration 5s
refused "from 1 to 120" --changes-per-second 0
refused "from 1 to 120" --changes-per-second 121
refused "from 1 to 120" --changes-per-second 30x
refused "the sharing meeting's" --changes-per-second 30 --video

# An existing display too small for the meeting is refused the same way, with
# the same smallest screen; one the meeting can use goes on to the set-up.
if command -v Xvfb >/dev/null 2>&1 && command -v xdpyinfo >/dev/null 2>&1; then
  Xvfb -displayfd 3 -screen 0 1024x720x24 -nolisten tcp 3>"$work/display-number" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 1 200); do [ -s "$work/display-number" ] && break; sleep 0.05; done
  small=":$(head -n1 "$work/display-number")"
  refused "the display $small is 1024x720, too small; the video meeting" --video --display "$small"
  run 3 --display "$small"
  [ $rc -eq 3 ] && [ "$calls" = "setup " ] ||
    { echo "FAIL: run.sh --display $small (1024x720) should reach the set-up; it exited $rc, ran: ${calls:-nothing}"; fail=1; }
  kill "$xvfb"; wait "$xvfb" 2>/dev/null
else
  echo "(Xvfb or xdpyinfo not installed: the existing display's size is not tried)"
fi

# A size the meeting can use goes on to the set-up (which stops the run).
run 3 --video --size 1440x900
[ $rc -eq 3 ] && [ "$calls" = "setup " ] ||
  { echo "FAIL: run.sh --video --size 1440x900 should reach the set-up; it exited $rc, ran: ${calls:-nothing}"; fail=1; }

# A failed build: the kept folder's size and place, and only what it holds.
run 0 --size 1920x1080
kept=$(ls -d "$work/tmp"/velzar-meeting.* 2>/dev/null | head -1)
if [ $rc -ne 1 ] || [ -z "$kept" ] || ! grep -qE "^kept: $kept, [0-9.,]+[KMG]? " "$work/out"; then
  echo "FAIL: a failed build should keep its folder and say where and how much; exit $rc, said: $(cat "$work/out")"
  fail=1
fi
grep -qE '^  build.log +' "$work/out" ||
  { echo "FAIL: the kept note should name build.log: $(cat "$work/out")"; fail=1; }
for absent in prefix/bin sandbox/run/velzar sharing/ video/ own/velzar; do
  if grep -qE "^  $absent" "$work/out"; then
    echo "FAIL: the kept note names $absent, which the failed run never made: $(cat "$work/out")"; fail=1
  fi
done

[ $fail -eq 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $fail
