#!/usr/bin/env bash
# What four load cases cost a cycle of the default plate over one, analysed
# in this process: both benchmarks in turns (random interleaving, so a
# machine whose load drifts weighs on both alike), then the ratio of their
# median times, and of the CPU time of all their threads (which a loaded
# machine inflates less). With --large, also the 400 x 800 plate with two cases in a
# process of its own, with its peak memory as /usr/bin/time -v sees it.
#
# usage: bench/analysis/bench_load_cases.sh [build] [--large]
set -euo pipefail
build=build
large=0
for a in "$@"; do
  case "$a" in
    --large) large=1 ;;
    *) build="$a" ;;
  esac
done
bench="$build/bin/esoplate_load_cases_bench"
[ -x "$bench" ] || { echo "no $bench: build the project first" >&2; exit 1; }
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_filter='Cycles/40/' --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$out"
python3 - "$out" <<'PY'
import csv, sys
rows = {}
with open(sys.argv[1]) as f:
    lines = [l for l in f if l.startswith('"') or l.startswith('name')]
for r in csv.DictReader(lines):
    if r["name"].endswith("_median"):
        rows[r["name"].split("/")[2]] = (float(r["real_time"]), float(r["cpu_time"]))
(one, one_cpu), (four, four_cpu) = rows["1"], rows["4"]
print(f"40 x 80, one case:   {one:.2f} ms a cycle, {one_cpu:.2f} ms of CPU on all threads (medians)")
print(f"40 x 80, four cases: {four:.2f} ms a cycle, {four_cpu:.2f} ms of CPU")
print(f"four over one:       {four / one:.2f} in time, {four_cpu / one_cpu:.2f} in CPU")
PY
if [ "$large" = 1 ]; then
  log=$(mktemp)
  /usr/bin/time -v "$bench" --benchmark_filter='Cycles/400/2' 2>"$log" | grep -E '^Cycles' || true
  grep -E 'Maximum resident set size' "$log" | awk '{printf "400 x 800, two cases: peak %.0f MB\n", $6 / 1024}'
  rm -f "$log"
fi
