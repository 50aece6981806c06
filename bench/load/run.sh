#!/usr/bin/env bash
# Logon to load-complete of the administration client against amsim with
# large data, next to the floor: fetching the same pages with curl and
# checking each answer with xmllint --noout. Both are timed by hyperfine in
# the same run; the peak resident memory of the loaded client follows.
#   bench/load/run.sh [SERVERS] [BUILD_DIR]        defaults: 1000, build/bench
set -euo pipefail
cd "$(dirname "$0")/../.."
servers="${1:-1000}"
build="${2:-build/bench}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWK_BUILD_GUI=OFF -DBUILD_TESTING=OFF \
  -DWK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_load_client amsim >/dev/null
client="$PWD/$build/bench/load/bench_load_client"
amsim="$(find "$PWD/$build/AmsSim" -maxdepth 1 -type f -executable -name amsim | head -n 1)"

work="$(mktemp -d)"
coproc server { exec "$amsim" --port 0 --db :memory: --large "$servers" --user admin --password admin123; }
trap 'kill "$server_PID" 2>/dev/null || true; rm -rf "$work"' EXIT
read -r line <&"${server[0]}"
port="${line##*:}"
echo "amsim --large $servers on port $port"
"$client" 127.0.0.1 "$port" admin admin123 --summary

# The floor: every page of the load chain that carries data, one curl
# process (one connection reused), then xmllint on each answer. The logon
# stream and the status stream stay open and carry no data to parse, so they
# are left out.
base="http://127.0.0.1:$port"
cat >"$work/cameras.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<getIzoServerCameraListReq version="5.24" xmlns="http://www.veltria.com/ams/5.24"><serverId>0</serverId></getIzoServerCameraListReq>
XML
cat >"$work/floor.sh" <<SH
#!/usr/bin/env bash
set -e
cd "$work"
curl -sf -u admin:admin123 \
  "$base/getAMServerInfo.xml" -o info.xml \
  "$base/getAMServerStatus.xml" -o status.xml \
  "$base/getServerList.xml" -o servers.xml \
  "$base/userList.xml" -o users.xml \
  "$base/getAlarmAckStates.xml" -o states.xml \
  "$base/getDatabaseProperties.xml" -o db.xml \
  "$base/getHolidayLists.xml" -o lists.xml \
  "$base/getAlarmSuspensionSchedules.xml" -o schedules.xml \
  "$base/getAlarmSuspensionRules.xml" -o rules.xml \
  --next -sf -u admin:admin123 -H 'Content-Type: text/xml' --data-binary @cameras.xml \
  "$base/getIzoServerCameraList.xml" -o camlist.xml
for f in info status servers users states db camlist lists schedules rules; do
  xmllint --noout "\$f.xml"
done
SH
chmod +x "$work/floor.sh"
"$work/floor.sh"
ls -l "$work"/*.xml | awk '{ total += $5 } END { printf "floor fetches %d bytes of answers\n", total }'

hyperfine --warmup 3 --runs 20 --export-markdown "$build/bench_load.md" \
  -n client "$client 127.0.0.1 $port admin admin123" \
  -n floor "$work/floor.sh"
/usr/bin/time -v "$client" 127.0.0.1 "$port" admin admin123 2>&1 | grep -E "Maximum resident|Elapsed"
