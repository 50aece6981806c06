#!/usr/bin/env bash
# The cost of one short-lived client: create it, send one GET to a tiny
# loopback server, wait for the answer, free it. Timed next to a single curl
# request to the same server, in the same hyperfine run. Further commands to
# compare (an older build of bench_http_teardown, for instance) may follow.
#   [RUNS=30] bench/http/teardown.sh [BUILD_DIR] [NAME=BINARY...]      default: build/bench
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/bench}"
shift || true
if [ ! -x "$build/bench/http/bench_http_teardown" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWK_BUILD_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j2 --target bench_http_teardown bench_http_server >/dev/null
bin="$PWD/$build/bench/http"

coproc server { exec "$bin/bench_http_server" 900; }
trap 'kill "$server_PID" 2>/dev/null || true' EXIT
read -r port <&"${server[0]}"
url="http://127.0.0.1:$port/x.xml"
echo "server on port $port"

extra=()
for pair in "$@"; do
  extra+=(-n "${pair%%=*}" "${pair#*=} $url")
done
hyperfine -N --warmup 3 --runs "${RUNS:-30}" --export-markdown "$build/bench_http_teardown.md" --export-json "$build/bench_http_teardown.json" \
  -n teardown "$bin/bench_http_teardown $url" \
  -n curl "curl -s -o /dev/null $url" \
  "${extra[@]}"
