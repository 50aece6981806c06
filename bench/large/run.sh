#!/usr/bin/env bash
# Large sites: against amsim --large N for each N given, the administration
# client's logon to load-complete next to its floor (curl fetching the pages
# of the load chain and xmllint parsing each answer), timed by hyperfine in
# the same run; the client's peak resident memory (/usr/bin/time -v); and,
# when the console was built, the console's peak resident memory from start
# to a fully loaded session (every tab filled, --quit-when-ready). With
# HEAPTRACK=1 the client also runs under heaptrack and the allocations alive
# at its peak are printed by the function that made them.
#   bench/large/run.sh [BUILD_DIR] [SERVERS...]    defaults: build/bench, 1000 5000
#   RUNS=N                                         hyperfine runs (default 5)
# The build folder must hold amsim and bench_load_client (and Tarnwick for the
# console's figure):
#   cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DWK_BUILD_BENCH=ON -DBUILD_TESTING=OFF
#   cmake --build build/bench --target amsim bench_load_client [Tarnwick]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/bench}" && pwd)
shift || true
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1000 5000)
runs=${RUNS:-5}
client=$build/bench/load/bench_load_client
amsim=$build/AmsSim/amsim
tarnwick=$build/WinGUI/gui/Tarnwick
[[ -x $client && -x $amsim ]] || { echo "build amsim and bench_load_client in $build first" >&2; exit 1; }
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"

work=$(mktemp -d)
server_pid=""
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"

peak_kb() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/^\tMaximum resident set size (kbytes): //p'; }

for servers in "${sizes[@]}"; do
    "$amsim" --port 0 --db :memory: --large "$servers" --user admin --password admin123 >"$work/amsim.out" 2>/dev/null &
    server_pid=$!
    port=""
    for _ in $(seq 1 1200); do
        port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/amsim.out" | head -n 1)
        [[ -n $port ]] && break
        sleep 0.1
    done
    [[ -n $port ]] || { echo "amsim --large $servers did not start" >&2; exit 1; }
    base="http://127.0.0.1:$port"
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
        '<getIzoServerCameraListReq version="5.24" xmlns="http://www.veltria.com/ams/5.24"><serverId>0</serverId></getIzoServerCameraListReq>' \
        >"$work/cameras.xml"
    cat >"$work/floor.sh" <<SH
#!/usr/bin/env bash
set -e
cd "$work"
curl -sf -u admin:admin123 \\
  "$base/getAMServerInfo.xml" -o info.xml "$base/getAMServerStatus.xml" -o status.xml \\
  "$base/getServerList.xml" -o servers.xml "$base/userList.xml" -o users.xml \\
  "$base/getAlarmAckStates.xml" -o states.xml "$base/getDatabaseProperties.xml" -o db.xml \\
  "$base/getHolidayLists.xml" -o lists.xml "$base/getAlarmSuspensionSchedules.xml" -o schedules.xml \\
  "$base/getAlarmSuspensionRules.xml" -o rules.xml \\
  --next -sf -u admin:admin123 -H 'Content-Type: text/xml' --data-binary @cameras.xml \\
  "$base/getIzoServerCameraList.xml" -o camlist.xml
for f in info status servers users states db camlist lists schedules rules; do xmllint --noout "\$f.xml"; done
SH
    chmod +x "$work/floor.sh"
    "$work/floor.sh"
    echo "== amsim --large $servers (port $port): $(cat "$work"/*.xml | wc -c) bytes of answers, camera list $(wc -c <"$work/camlist.xml") bytes"
    "$client" 127.0.0.1 "$port" admin admin123 --summary
    hyperfine --warmup 1 --runs "$runs" -N --export-markdown "$work/hyperfine.md" \
        -n client "$client 127.0.0.1 $port admin admin123" -n floor "$work/floor.sh" | grep -E "±|faster" || true
    echo "client peak resident memory: $(peak_kb "$client" 127.0.0.1 "$port" admin admin123) kB"
    if [[ -x $tarnwick ]]; then
        echo "console peak resident memory (loaded session): $(peak_kb "$tarnwick" -server 127.0.0.1 -port "$port" \
            -user admin -password admin123 --quit-when-ready) kB"
    fi
    if [[ ${HEAPTRACK:-0} == 1 ]]; then
        heaptrack -o "$work/heap" "$client" 127.0.0.1 "$port" admin admin123 >/dev/null 2>&1
        heaptrack_print -f "$work"/heap.*zst -p 1 -a 0 -T 0 -l 0 -n 8 -s 0 2>/dev/null |
            sed -n '/MOST MEMORY CONSUMED/,/^total runtime/p' | grep -vE "^\s*at |^\s*in " | head -n 60 || true
        rm -f "$work"/heap.*
    fi
    kill "$server_pid"
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
done
