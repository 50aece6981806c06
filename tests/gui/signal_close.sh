#!/usr/bin/env bash
# SIGTERM and SIGINT close the console as its window's close does: the
# session logs off before the process ends, and the log gets its stop record.
#   signal_close.sh TARNWICK AMSIM
set -euo pipefail
tarnwick=$1
amsim=$2
work=$(mktemp -d)
amsim_pid=""
console_pid=""
cleanup() {
  for pid in $console_pid $amsim_pid; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"

"$amsim" --port 0 --db :memory: --verbose >amsim.out 2>amsim.err &
amsim_pid=$!
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' amsim.out)
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "${port:-}" ] || { echo "amsim did not start"; exit 1; }

for signal in TERM INT; do
  rm -f ready.png
  # The screenshot is written once the session is ready.
  "$tarnwick" -server 127.0.0.1 -port "$port" -user admin -password admin123 --screenshot ready.png \
    >console.out 2>&1 &
  console_pid=$!
  for _ in $(seq 1 200); do [ -s ready.png ] && break; sleep 0.05; done
  [ -s ready.png ] || { echo "SIG$signal: the session did not become ready"; exit 1; }
  logoffs=$(grep -c 'POST /orvLogoff.xml -> 200' amsim.err || true)
  kill -"$signal" "$console_pid"
  status=0
  timeout 20 tail --pid="$console_pid" -f /dev/null || { echo "SIG$signal: the console did not exit"; exit 1; }
  wait "$console_pid" || status=$?
  console_pid=""
  [ "$status" = 0 ] || { echo "SIG$signal: exit status $status"; exit 1; }
  after=$(grep -c 'POST /orvLogoff.xml -> 200' amsim.err || true)
  [ "$after" = $((logoffs + 1)) ] || { echo "SIG$signal: $((after - logoffs)) logoff requests"; exit 1; }
  tail -n 1 state/Veltria/Tarnwick/Tarnwick.log | grep -q 'Application stopped' || { echo "SIG$signal: no stop record"; exit 1; }
done
echo "signals close the console after one logoff"
