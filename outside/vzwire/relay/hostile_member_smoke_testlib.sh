#!/usr/bin/env bash
# The smoke run of the measurement program vzhostile_member: a vzrelay on
# loopback, and the member joining its video session anew for a second, as
# fast as the relay answers. It must say how many joins it tried and have had
# at least one confirmed; both programs end.
# Usage: hostile_member_smoke_testlib.sh <vzrelay> <vzhostile_member> <work folder>
set -uo pipefail
relay=$(realpath "$1") member=$(realpath "$2") work=$3
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
coproc RELAY { exec "$relay" --port 0 2>&1; }
relay_pid=$RELAY_PID
trap 'kill "$relay_pid" 2>/dev/null; wait "$relay_pid" 2>/dev/null' EXIT
port=
relay_out=${RELAY[0]}
while IFS= read -r -t 30 line <&"$relay_out"; do
  if [[ $line =~ ^vzrelay\ listening\ on\ 127\.0\.0\.1:([0-9]+)$ ]]; then
    port=${BASH_REMATCH[1]}
    break
  fi
done
if [ -z "$port" ]; then
  echo "vzrelay never said where it listens" >&2
  exit 1
fi
said=$(timeout 60 "$member" reconnect --port "$port" --meeting M1 --roster R3 --token "VDS M1:tok" --seconds 1)
code=$?
echo "vzhostile_member: $said (exit code $code)"
if [ "$code" -ne 0 ] || ! [[ $said =~ ^attempts\ [0-9]+\ confirmed\ [1-9][0-9]*\ refused\ [0-9]+$ ]]; then
  echo "the hostile member did not report confirmed joins" >&2
  exit 1
fi
# The other directions: each presenter's kind, then each attendee's to
# another attendee, flooded for a moment; each must report what it sent.
flood() {
  local from=$1 roster=$2 kind=$3
  local said
  # Each kind in a meeting of its own: vzrelay meters each member's sending
  # per kind, whatever connection it comes on, so a member that flooded its
  # session requests (START among them) has none left for its next START.
  said=$(printf 'send\nquit\n' | timeout 60 "$member" flood --from "$from" --port "$port" --ds-id D1 \
    --meeting "M-$kind" --roster "$roster" --token "VDS M-$kind:tok" --to R2 --kind "$kind" --ms 20 --side 256)
  if [ $? -ne 0 ] || ! [[ $said == *"sent "[1-9]*" $kind messages"* ]]; then
    echo "the hostile $from did not flood $kind: $said" >&2
    exit 1
  fi
}
for kind in $("$member" kinds presenter); do flood presenter R1 "$kind"; done
for kind in $("$member" kinds attendee); do flood attendee R3 "$kind"; done
echo "vzhostile_member flooded every kind of the presenter and of an attendee to another"
