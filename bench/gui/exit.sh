#!/usr/bin/env bash
# The console's exit after a session: start, log on to amsim with its demo
# database, load, then close at once (--quit-when-ready), whole process,
# measured with hyperfine for two builds in the same run (a reference build
# and the current one), against the same amsim. The console's own report
# gives start to session-ready, so the rest of each run is the exit: the
# logoff and the end of the request workers.
#   bench/gui/exit.sh REFERENCE_BUILD_DIR [BUILD_DIR]   default BUILD_DIR: build/run
set -euo pipefail
cd "$(dirname "$0")/../.."
reference="$(cd "$1" && pwd)"
build="${2:-build/run}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWK_BUILD_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j2 --target amsim Tarnwick >/dev/null
build="$(cd "$build" && pwd)"
amsim="$build/AmsSim/amsim"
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
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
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

args="-server 127.0.0.1 -port $port -user admin -password admin123 --quit-when-ready"
hyperfine --warmup 3 --runs 20 --export-markdown "$build/bench_gui_exit.md" \
  -n reference "$reference/WinGUI/gui/Tarnwick $args" \
  -n current "$build/WinGUI/gui/Tarnwick $args"

# Start to session-ready as each console reports it: the rest is the exit.
median() { sort -n | awk '{a[NR]=$1} END {printf "median %d ms over %d runs\n", a[int((NR+1)/2)], NR}'; }
for name in reference current; do
  dir=$reference
  [ "$name" = current ] && dir=$build
  echo -n "$name: start to session ready, "
  for _ in $(seq 20); do "$dir/WinGUI/gui/Tarnwick" $args 2>/dev/null; done |
    sed -n 's/^session ready after \([0-9]*\) ms$/\1/p' | median
done
echo "table: $build/bench_gui_exit.md"
