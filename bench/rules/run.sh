#!/usr/bin/env bash
# The rules tab against amsim --large: fill time, click-to-list time and the
# time of a selection of every rule, next to their floors (bench_rules_tab,
# medians, same run), then the console's
# peak resident memory after the load with the rules tab filled, next to the
# same console with the rules tab's former summary page (/usr/bin/time -v).
#   bench/rules/run.sh [SERVERS] [BUILD_DIR] [RUNS]    defaults: 1000, build/bench-rules, 30
# Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
set -euo pipefail
cd "$(dirname "$0")/../.."
servers="${1:-1000}"
build="${2:-build/bench-rules}"
runs="${3:-30}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_rules_tab amsim >/dev/null
bench="$PWD/$build/bench/rules/bench_rules_tab"
amsim="$(find "$PWD/$build/AmsSim" -maxdepth 1 -type f -executable -name amsim | head -n 1)"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

work="$(mktemp -d)"
coproc server { exec "$amsim" --port 0 --db :memory: --large "$servers" --user admin --password admin123; }
trap 'kill "$server_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r line <&"${server[0]}"
port="${line##*:}"
echo "amsim --large $servers on port $port; platform $QT_QPA_PLATFORM"
# The console's settings and log stay in the scratch folder.
export XDG_CONFIG_HOME="$work/config"
cd "$work"

"$bench" 127.0.0.1 "$port" admin admin123 --runs "$runs"

peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/^\tMaximum resident set size (kbytes): //p'; }
for _ in 1 2 3; do
  echo "reference $(peak "$bench" 127.0.0.1 "$port" admin admin123 --reference) kB" \
       " rules tab $(peak "$bench" 127.0.0.1 "$port" admin admin123 --memory) kB"
done | awk '{ print; r += $2; t += $6 } END { printf "peak resident memory: rules tab %.0f kB, reference %.0f kB, ratio %.2f (mean of %d)\n", t/NR, r/NR, t/r, NR }'
