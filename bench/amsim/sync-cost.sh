#!/usr/bin/env bash
# What amsim's durability setting costs its writes: COMMITs in WAL mode with
# synchronous = FULL (every commit synced to the disk; what amsim uses)
# against NORMAL (synced only at checkpoints), timed with hyperfine through
# the sqlite3 shell. Each run is that many single-row transactions on a new
# database file in DIR, so put DIR on the disk amsim's database lives on.
#   bench/amsim/sync-cost.sh [DIR] [COMMITS]     defaults: a new folder under TMPDIR, 500
set -euo pipefail
command -v hyperfine >/dev/null || { echo "hyperfine is missing (apt-get install hyperfine)" >&2; exit 1; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is missing (apt-get install sqlite3)" >&2; exit 1; }
commits="${2:-500}"
if [ -n "${1:-}" ]; then
  dir="$1"
  mkdir -p "$dir"
else
  dir="$(mktemp -d)"
  trap 'rm -rf "$dir"' EXIT
fi
for level in NORMAL FULL; do
  {
    echo "PRAGMA journal_mode = WAL;"
    echo "PRAGMA synchronous = $level;"
    echo "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    for i in $(seq "$commits"); do
      echo "BEGIN IMMEDIATE; INSERT INTO t(name) VALUES('row $i'); COMMIT;"
    done
  } >"$dir/$level.sql"
done
echo "== $commits commits per run, database in $dir ($(df -T "$dir" | awk 'NR == 2 { print $2 }'))"
hyperfine --warmup 1 --runs 10 \
  --prepare "rm -f '$dir'/NORMAL.db*" -n "synchronous=NORMAL" "sqlite3 '$dir/NORMAL.db' < '$dir/NORMAL.sql' >/dev/null" \
  --prepare "rm -f '$dir'/FULL.db*" -n "synchronous=FULL" "sqlite3 '$dir/FULL.db' < '$dir/FULL.sql' >/dev/null"
