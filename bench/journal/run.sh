#!/usr/bin/env bash
# The journal's cost on a change: the same tarnwick-cli changes with the
# journal of changes and without it (--no-journal), measured by hyperfine in
# one run against one amsim.
#
#   bench/journal/run.sh [BUILD_DIR]   (default build/bench, a Release build)
#   RUNS=N WARMUP=N                    hyperfine runs and warm-up runs (30 and 3)
#
# Two changes, each a whole command (probe, the reads its checks need, logon,
# the change, logoff): a holiday list created, and a rule created (which reads
# the rule set and the cameras first). The goal: with the journal, at most 5 %
# slower than without. hyperfine's table and the two ratios are printed.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
cli=$build/Cli/tarnwick-cli
amsim=$build/AmsSim/amsim
work=$(mktemp -d)
pid=
cleanup() {
    [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

command -v hyperfine >/dev/null || { echo "hyperfine is missing" >&2; exit 1; }
[[ -x $cli && -x $amsim ]] || { echo "build $build first (tarnwick-cli and amsim)" >&2; exit 1; }

"$amsim" --port 0 --db :memory: --auth Basic >"$work/amsim.log" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
    grep -q '^listening on' "$work/amsim.log" && break
    sleep 0.1
done
port=$(sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/amsim.log")
[[ -n $port ]] || { echo "amsim did not start" >&2; exit 1; }

export TARNWICK_SERVER=127.0.0.1:$port TARNWICK_USER=admin TARNWICK_PASSWORD=admin123 LANG=C
journal="$work/journal.db"
list='lists create L$RANDOM$RANDOM$RANDOM 2031-01-01'
rule='rules create R$RANDOM$RANDOM$RANDOM --from "2031-01-01 00:00" --to "2031-01-02 00:00" --camera 1/1'

# Both must work before they are timed, and the journal must record.
"$cli" --journal "$journal" lists create Essai 2031-01-01 >/dev/null
"$cli" --journal "$journal" --output json history --limit 1 | grep -q '"outcome": "done"'

hyperfine --shell=bash --warmup "${WARMUP:-3}" --runs "${RUNS:-30}" --export-json "$work/results.json" \
    --export-markdown "$work/results.md" \
    -n "list create, journal" "$cli --journal $journal $list >/dev/null" \
    -n "list create, no journal" "$cli --no-journal $list >/dev/null" \
    -n "rule create, journal" "$cli --journal $journal $rule >/dev/null" \
    -n "rule create, no journal" "$cli --no-journal $rule >/dev/null"

cat "$work/results.md"
echo
python3 - "$work/results.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
for name in ("list create", "rule create"):
    on, off = r[name + ", journal"], r[name + ", no journal"]
    ratio = on["mean"] / off["mean"]
    print(f"{name:12s} journal {on['mean']*1000:7.1f} ms  none {off['mean']*1000:7.1f} ms  ratio {ratio:5.3f}  "
          f"{'ok' if ratio <= 1.05 else 'ABOVE 1.05'}")
PY
