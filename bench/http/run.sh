#!/usr/bin/env bash
# Compares the HTTP client with curl: N sequential small GETs against a tiny
# loopback server, one connection per request for both.
#   bench/http/run.sh [N] [BUILD_DIR]        defaults: 200, build/bench
set -euo pipefail
cd "$(dirname "$0")/../.."
n="${1:-200}"
build="${2:-build/bench}"
if [ ! -x "$build/bench/http/bench_http_client" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWK_BUILD_GUI=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j2 --target bench_http_client bench_http_server >/dev/null
bin="$PWD/$build/bench/http"

coproc server { exec "$bin/bench_http_server" 900; }
trap 'kill "$server_PID" 2>/dev/null || true' EXIT
read -r port <&"${server[0]}"
url="http://127.0.0.1:$port/x.xml"
echo "server on port $port; $n requests per run"

hyperfine --warmup 3 --runs 10 --export-markdown "$build/bench_http.md" \
  -n client "$bin/bench_http_client $n $url" \
  -n curl "for i in \$(seq $n); do curl -s -o /dev/null $url; done"
