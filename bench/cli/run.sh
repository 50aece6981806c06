#!/usr/bin/env bash
# tarnwick-cli against its floor: curl doing the same HTTP exchanges and
# xmllint parsing the answers, measured by hyperfine in one run.
#
#   bench/cli/run.sh [BUILD_DIR]     (default build/bench-cli, a Release build)
#   RUNS=N WARMUP=N                  hyperfine runs and warm-up runs (30 and 3)
#
# Three commands:
#   servers list   the authorization probe and the server list (demo data);
#   rules list     the probe, lists, schedules, rules and the server status,
#                  against amsim --large 1000 (1000 servers, about 5000 rules);
#   rules create   the probe, the reads the wizard's checks need (lists,
#                  schedules, rules, camera list, server status), logon,
#                  create, logoff (demo data).
# amsim offers Basic authentication only, which curl speaks; the CLI learns it
# from the probe as it would from any AMS. The goal: each command at most
# 1.5 times its curl floor. hyperfine's table and the three ratios are printed.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench-cli}
cli=$build/Cli/tarnwick-cli
amsim=$build/AmsSim/amsim
work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for tool in hyperfine curl xmllint; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
[[ -x $cli && -x $amsim ]] || { echo "build $build first (tarnwick-cli and amsim)" >&2; exit 1; }

# Starts amsim in this shell (so that the clean-up can end it) and waits
# for its first line; the port is then read with amsim_port.
start_amsim() {
    local name=$1
    shift
    "$amsim" --port 0 --db :memory: --auth Basic "$@" >"$work/amsim-$name.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 600); do
        grep -q '^listening on' "$work/amsim-$name.log" && return
        sleep 0.1
    done
    echo "amsim did not start" >&2
    exit 1
}
amsim_port() {
    sed -n 's/^listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$work/amsim-$1.log"
}
start_amsim demo
start_amsim large --large 1000
demo=$(amsim_port demo)
large=$(amsim_port large)

export TARNWICK_USER=admin TARNWICK_PASSWORD=admin123 LANG=C
auth=(-s -f -u admin:admin123)

# ---- the curl floors ------------------------------------------------------------------
cat >"$work/servers.sh" <<SCRIPT
set -e
d=\$(mktemp -d)
curl ${auth[*]} -o \$d/auth.xml http://127.0.0.1:$demo/getAuthTypes.xml
curl ${auth[*]} -o \$d/servers.xml http://127.0.0.1:$demo/getServerList.xml
xmllint --noout \$d/auth.xml \$d/servers.xml
rm -rf \$d
SCRIPT

cat >"$work/rules.sh" <<SCRIPT
set -e
d=\$(mktemp -d)
u=http://127.0.0.1:$large
curl ${auth[*]} -o \$d/auth.xml \$u/getAuthTypes.xml
curl ${auth[*]} -o \$d/lists.xml \$u/getHolidayLists.xml -o \$d/schedules.xml \$u/getAlarmSuspensionSchedules.xml \
     -o \$d/rules.xml \$u/getAlarmSuspensionRules.xml -o \$d/status.xml \$u/getAMServerStatus.xml
xmllint --noout \$d/auth.xml \$d/lists.xml \$d/schedules.xml \$d/rules.xml \$d/status.xml
rm -rf \$d
SCRIPT

# The create body as the CLI builds it (its dry run), the session id to be filled in.
create_args=(--from "2031-01-01 00:00" --to "2031-01-02 00:00" --camera 1/1)
"$cli" --server 127.0.0.1:$demo rules create BENCHNAME "${create_args[@]}" --dry-run --output json |
    sed -n 's/.*"body": "\(.*\)"$/\1/p' | sed 's/\\"/"/g; s/\\n/\n/g' >"$work/create.xml"
grep -q BENCHNAME "$work/create.xml" || { echo "no create body" >&2; exit 1; }
camera='<?xml version="1.0" encoding="UTF-8"?>
<getIzoServerCameraListReq xmlns="http://www.veltria.com/ams/5.24" version="5.24"><serverId>0</serverId></getIzoServerCameraListReq>'
printf '%s\n' "$camera" >"$work/camera.xml"
cat >"$work/create.sh" <<SCRIPT
set -e
d=\$(mktemp -d)
u=http://127.0.0.1:$demo
curl ${auth[*]} -o \$d/auth.xml \$u/getAuthTypes.xml
curl ${auth[*]} -o \$d/lists.xml \$u/getHolidayLists.xml -o \$d/schedules.xml \$u/getAlarmSuspensionSchedules.xml \
     -o \$d/rules.xml \$u/getAlarmSuspensionRules.xml -o \$d/status.xml \$u/getAMServerStatus.xml
curl ${auth[*]} -o \$d/cameras.xml -H 'Content-Type: text/xml' --data-binary @$work/camera.xml \$u/getIzoServerCameraList.xml
xmllint --noout \$d/auth.xml \$d/lists.xml \$d/schedules.xml \$d/rules.xml \$d/status.xml \$d/cameras.xml
# The logon stays open for the session; its first answer holds the session id.
mkfifo \$d/logon
curl ${auth[*]} -N "\$u/orvLogon.xml?version=5.24" >\$d/logon &
logon=\$!
session=\$(grep -o -m1 '<sessionID>[^<]*' \$d/logon | sed 's/<sessionID>//')
sed "s|<sessionID>\*\*\*</sessionID>|<sessionID>\$session</sessionID>|; s|BENCHNAME|B\$RANDOM\$RANDOM|" $work/create.xml >\$d/create.xml
curl ${auth[*]} -o \$d/created.xml -H 'Content-Type: text/xml' --data-binary @\$d/create.xml \$u/createAlarmSuspensionRule.xml
xmllint --noout \$d/created.xml
printf '<?xml version="1.0" encoding="UTF-8"?>\r\n<orvLogoff  xmlns="http://www.veltria.com/ams/5.24" version="5.24">\r\n    <sessionID>%s</sessionID>\r\n</orvLogoff >' "\$session" >\$d/logoff.xml
curl ${auth[*]} -o /dev/null -H 'Content-Type: text/xml' --data-binary @\$d/logoff.xml \$u/orvLogoff.xml
kill \$logon 2>/dev/null || true
wait \$logon 2>/dev/null || true
rm -rf \$d
SCRIPT

# Each floor must work before it is timed.
for s in servers rules create; do bash "$work/$s.sh"; done
"$cli" --server 127.0.0.1:$large rules list >/dev/null

hyperfine --shell=bash --warmup "${WARMUP:-3}" --runs "${RUNS:-30}" --export-json "$work/results.json" --export-markdown "$work/results.md" \
    -n "cli servers list" "$cli --server 127.0.0.1:$demo servers list >/dev/null" \
    -n "curl servers list" "bash $work/servers.sh" \
    -n "cli rules list (large 1000)" "$cli --server 127.0.0.1:$large rules list >/dev/null" \
    -n "curl rules list (large 1000)" "bash $work/rules.sh" \
    -n "cli rules create" "$cli --server 127.0.0.1:$demo rules create B\$RANDOM\$RANDOM ${create_args[*]@Q} >/dev/null" \
    -n "curl rules create" "bash $work/create.sh"

# The ratios, each command against its floor.
cat "$work/results.md"
echo
python3 - "$work/results.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
for name in ("servers list", "rules list (large 1000)", "rules create"):
    cli, curl = r["cli " + name], r["curl " + name]
    ratio = cli["mean"] / curl["mean"]
    print(f"{name:28s} cli {cli['mean']*1000:8.1f} ms  curl {curl['mean']*1000:8.1f} ms  ratio {ratio:5.2f}  "
          f"{'ok' if ratio <= 1.5 else 'ABOVE 1.5'}")
PY
