#!/usr/bin/env bash
# Whole-program timing of the automatic optimization: the default plate down
# to half its shells, with each method analysed in this process, and the
# classic rule through our analysis program. Prints the median wall time,
# the analyses, the alive count and the time per cycle, with and without
# the contour pictures and the ParaView series; then where a cycle's time
# goes, from the run's own phase timers (ESOPLATE_PHASES), for the
# classic rule in process with every file. Processor times there are the
# steadier figure on a busy machine.
# Usage: bench/optimize/bench_optimize.sh [build/bin] [runs]
set -euo pipefail
bin=$(realpath "${1:-build/bin}")
runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# One configuration: a label, then the options of optimize.
bench() {
  local label=$1
  shift
  local times=()
  for r in $(seq "$runs"); do
    rm -rf run
    local start end
    start=$(date +%s.%N)
    "$bin/esoplate-batch" optimize --target-fraction 0.5 --out run "$@" 2>progress.txt >summary.txt
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
  done
  local median cycles alive
  median=$(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  cycles=$(($(wc -l < run/history.csv) - 1))
  alive=$(tail -1 run/history.csv | cut -d, -f3)
  printf '%-44s %6.2f s %5d analyses %5d alive %7.1f ms/cycle\n' "$label" "$median" "$cycles" "$alive" \
    "$(awk -v m="$median" -v c="$cycles" 'BEGIN {print m * 1000 / c}')"
}

echo "default plate to 50 %, median of $runs runs"
bench "eso, in process, pictures every" --method eso
bench "eso, in process, no pictures" --method eso --pictures none
bench "eso, in process, no pictures, no series" --method eso --pictures none --paraview none
bench "eso, through opensees, pictures every" --method eso --analysis-program "$bin/opensees"
bench "beso, in process, pictures every" --method beso
bench "beso, in process, no pictures" --method beso --pictures none

for pictures in every none; do
  echo
  echo "eso, in process, pictures $pictures, series every: phases per cycle (one run)"
  rm -rf run
  ESOPLATE_PHASES=1 "$bin/esoplate-batch" optimize --target-fraction 0.5 --out run --method eso \
    --pictures "$pictures" 2>progress.txt >summary.txt
  sed -n '/^phase /,$p' progress.txt
done
