#!/usr/bin/env bash
# Whole-program timing of the automatic optimization: the default plate down
# to half its shells with our analysis program. Prints total wall time, the
# number of cycles, and how a cycle splits between the analysis program and
# the tool (the analysis timed alone on the final script).
# Usage: bench/optimize/bench_optimize.sh [build/bin] [runs]
set -euo pipefail
bin=$(realpath "${1:-build/bin}")
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

times=()
for r in $(seq "$runs"); do
  rm -rf run
  start=$(date +%s.%N)
  "$bin/esoplate-batch" optimize --target-fraction 0.5 --out run 2>progress.txt >summary.txt
  end=$(date +%s.%N)
  times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
done
median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
cycles=$(($(wc -l < run/history.csv) - 1))
alive=$(tail -1 run/history.csv | cut -d, -f3)

cd run
a0=$(date +%s.%N)
for i in 1 2 3 4 5; do "$bin/opensees" CO.TCL >/dev/null; done
a1=$(date +%s.%N)
analysis=$(awk -v a="$a0" -v b="$a1" 'BEGIN {print (b - a) / 5}')

printf '%-34s %s\n' "runs" "$runs (median taken)"
printf '%-34s %.2f s\n' "optimize, default plate to 50 %" "$median"
printf '%-34s %d (including the full plate)\n' "analyses" "$cycles"
printf '%-34s %d of 3200\n' "alive at the end" "$alive"
printf '%-34s %.1f ms\n' "per cycle" "$(awk -v m="$median" -v c="$cycles" 'BEGIN {print m * 1000 / c}')"
printf '%-34s %.1f ms\n' "  analysis program (final script)" "$(awk -v a="$analysis" 'BEGIN {print a * 1000}')"
printf '%-34s %.1f ms\n' "  the tool (the rest)" "$(awk -v m="$median" -v c="$cycles" -v a="$analysis" 'BEGIN {print (m / c - a) * 1000}')"
