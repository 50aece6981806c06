#!/usr/bin/env bash
# amsim's request throughput over loopback, measured with wrk (Debian package
# wrk), and the time --large takes to create its database.
#   bench/amsim/run.sh [BUILD_DIR] [SERVERS] [SECONDS]   defaults: build/bench, 1000, 10
# Requests are signed with Basic: the token schemes refuse a replayed nonce,
# and wrk sends the same header every time.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/bench}"
servers="${2:-1000}"
seconds="${3:-10}"
case "$build" in /*) ;; *) build="$PWD/$build" ;; esac
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWK_BUILD_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j2 --target amsim >/dev/null
amsim="$build/AmsSim/amsim"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Starts amsim with the given options; sets port, pid and took (the seconds
# until it listened: the database is created and seeded before that).
start() {
  local started ended
  started=$(date +%s.%N)
  "$amsim" --port 0 --auth Basic --keepalive 60000 "$@" >"$work/out" 2>"$work/err" &
  pid=$!
  until [ -s "$work/out" ]; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/err" >&2; exit 1; }
    sleep 0.01
  done
  ended=$(date +%s.%N)
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/out")
  took=$(awk -v a="$started" -v b="$ended" 'BEGIN { printf "%.2f", b - a }')
}
stop() { kill "$pid"; wait "$pid" || true; pid=""; : >"$work/out"; }

auth="Authorization: Basic $(printf 'admin:admin123' | base64)"
load() { # page
  wrk -t2 -c8 -d"${seconds}s" -H "$auth" "http://127.0.0.1:$port$1" | sed 's/^/    /'
}

echo "== --large $servers: time to create and seed a new database file"
start --db "$work/large.db" --large "$servers"
echo "   $took s"
curl -s -H "$auth" "http://127.0.0.1:$port/getAlarmSuspensionRules.xml" -o "$work/rules.xml"
echo "   rule list: $(grep -o '<rule>' "$work/rules.xml" | wc -l) rules, $(stat -c %s "$work/rules.xml") bytes"
echo "== small page /getAuthTypes.xml"
load /getAuthTypes.xml
echo "== small signed page /getAlarmAckStates.xml"
load /getAlarmAckStates.xml
echo "== big page /getAlarmSuspensionRules.xml of --large $servers"
load /getAlarmSuspensionRules.xml
stop
echo "== restart on the same file (nothing seeded)"
start --db "$work/large.db"
echo "   $took s"
stop
