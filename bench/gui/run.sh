#!/usr/bin/env bash
# Start-up time of the console, measured with hyperfine:
#   window   start to a shown main window (no session; --quit-when-ready)
#   session  start to a logged-on, fully loaded session against amsim with
#            its demo database (-server/-port/-user/-password --quit-when-ready)
# Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#   bench/gui/run.sh [BUILD_DIR]        default: build/run (RelWithDebInfo)
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/run}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWK_BUILD_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j2 --target amsim Tarnwick >/dev/null
tarnwick="$PWD/$build/WinGUI/gui/Tarnwick"
amsim="$PWD/$build/AmsSim/amsim"
report="$PWD/$build/bench_gui.md"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

work=$(mktemp -d)
amsim_pid=""
cleanup() {
  if [ -n "$amsim_pid" ]; then
    kill -TERM "$amsim_pid" 2>/dev/null || true
    wait "$amsim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# The remembered hosts and the console's log stay in the scratch folder.
export XDG_CONFIG_HOME="$work/config"
cd "$work"

"$amsim" --port 0 --db "$work/demo.db" >"$work/amsim.out" 2>/dev/null &
amsim_pid=$!
port=""
for _ in $(seq 1 100); do
  port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/amsim.out" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "amsim did not start" >&2; exit 1; }
echo "amsim on port $port (demo database); platform $QT_QPA_PLATFORM"

hyperfine --warmup 3 --runs 20 --export-markdown "$report" \
  -n window "$tarnwick --quit-when-ready" \
  -n session "$tarnwick -server 127.0.0.1 -port $port -user admin -password admin123 --quit-when-ready"
echo "table: $build/bench_gui.md"

# The figures above include the exit, which for a session is the logoff and
# the end of its workers. The console's own report isolates start to ready.
median() { sort -n | awk '{a[NR]=$1} END {printf "median %d ms, min %d ms, max %d ms over %d runs\n", a[int((NR+1)/2)], a[1], a[NR], NR}'; }
echo -n "start to window ready:  "
for _ in $(seq 20); do "$tarnwick" --quit-when-ready 2>/dev/null; done | sed -n 's/^window ready after \([0-9]*\) ms$/\1/p' | median
echo -n "start to session ready: "
for _ in $(seq 20); do
  "$tarnwick" -server 127.0.0.1 -port "$port" -user admin -password admin123 --quit-when-ready 2>/dev/null
done | sed -n 's/^session ready after \([0-9]*\) ms$/\1/p' | median
