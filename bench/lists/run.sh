#!/usr/bin/env bash
# OK in the list edit dialog with 3,600, 5,000 and 7,200 past dates added:
# the time until the question about them (message 809) is up, next to the
# way the dates were selected before (one row looked up and selected at a
# time), measured in the same run on the same dialog.
#   bench/lists/run.sh [BUILD_DIR] [benchmark options...]   default: build/bench
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/bench}"
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DWK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_past_dates >/dev/null
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
"$build/bench/lists/bench_past_dates" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
