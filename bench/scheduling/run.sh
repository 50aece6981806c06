#!/usr/bin/env bash
# Suspension intervals of every camera for a week, the minute-by-minute
# evaluation of a sample of cameras, and the rule checker, on the data of
# `amsim --large 1000` and on a dense random set; all in one Google Benchmark
# run. Compare the items_per_second (cameras per second) of
# BM_TimelineEveryCamera and BM_MinuteByMinuteSample for the same data.
#   bench/scheduling/run.sh [BUILD_DIR] [benchmark options...]   default: build/bench
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build/bench}"
shift || true
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWK_BUILD_GUI=OFF -DBUILD_TESTING=OFF \
  -DWK_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_timeline >/dev/null
"$build/bench/scheduling/bench_timeline" --benchmark_counters_tabular=true --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true "$@"
