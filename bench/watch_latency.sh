#!/usr/bin/env bash
# Latency from another program's write to the reloaded tab, in the real window under
# Xvfb: a 1 KB, a 1 MB and a 100 MB file, ten appends each.
# Usage: bench/watch_latency.sh [BUILD_DIR]   (default: build-bench, configured here)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-bench}
if [ ! -x "$build/bench/watch/bench_watch" ]; then
  cmake -S "$here" -B "$build" -DTAVOLIN_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
  nice -n 5 cmake --build "$build" -j2 --target bench_watch
fi
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/bench/watch/bench_watch" --benchmark_counters_tabular=true
