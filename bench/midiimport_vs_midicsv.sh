#!/usr/bin/env bash
# Times the MIDI import against Debian's midicsv (which converts the same file
# to text) on the 16-track file of about 1.5 MB that the import benchmark
# generates.
#   bench/midiimport_vs_midicsv.sh [build dir]   (default: build/release, made by ./dev.sh bench)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/release}
bench="$dir/bench/midiimport_bench"
file="$dir/bench/midiimport-16-tracks.mid"
[ -x "$bench" ] || { echo "no $bench: build the benchmarks first (./dev.sh bench)" >&2; exit 1; }
command -v midicsv >/dev/null || { echo "midicsv is not installed (Debian package midicsv)" >&2; exit 1; }

echo "== import (Google Benchmark, mean of the repetitions)"
"$bench" --benchmark_filter='^BM_ImportMidiFile$' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -E 'BM_ImportMidiFile_(mean|median)'

echo "== midicsv on $(stat -c %s "$file") bytes (20 runs)"
python3 - "$file" <<'PY'
import subprocess, sys, time
runs = []
for _ in range(20):
    t = time.perf_counter()
    subprocess.run(["midicsv", sys.argv[1]], stdout=subprocess.DEVNULL, check=True)
    runs.append(time.perf_counter() - t)
runs.sort()
print("midicsv  min %.1f ms  median %.1f ms" % (runs[0] * 1000, runs[len(runs) // 2] * 1000))
PY
