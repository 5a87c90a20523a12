#!/usr/bin/env bash
# The automatic optimization on large plates: the default plate scaled to
# NX x NY shells (supports at the two bottom corners' shell pairs, the load
# at the top right pair, as the fields' plate has them), down to 30 % with
# each method, analysed in this process, no pictures and no series. Prints
# per method the wall time, the analyses, the final compliance and the
# peak memory, then each method's time over beso's.
# Usage: bench/optimize/bench_large.sh [build/bin] [NXxNY ...]   (200x400 400x800)
set -euo pipefail
bin=$(realpath "${1:-build/bin}")
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(200x400 400x800)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for size in "${sizes[@]}"; do
  nx=${size%x*} ny=${size#*x}
  n=$((nx * ny))
  declare -A seconds=()
  for method in beso stiffest; do
    out="$work/$size-$method"
    /usr/bin/time -f "%e %M" -o "$out.time" "$bin/esoplate-batch" optimize --method "$method" \
      --nx "$nx" --ny "$ny" --supports "1,2,$nx,$((nx - 1))" --loads "$n,$((n - 1)),0,0" \
      --target-fraction 0.3 --pictures none --paraview none --out "$out" >"$out.txt" 2>"$out.log"
    read -r wall peak <"$out.time"
    seconds[$method]=$wall
    last=$(tail -1 "$out/history.csv")
    printf '%-9s %-9s %8.1f s %5d analyses  compliance %.7g  peak %5d MB\n' "$size" "$method" "$wall" \
      "$(($(wc -l <"$out/history.csv") - 1))" "$(cut -d, -f7 <<<"$last")" "$((peak / 1024))"
    rm -rf "$out"
  done
  awk -v s="${seconds[stiffest]}" -v b="${seconds[beso]}" -v z="$size" \
    'BEGIN {printf "%-9s stiffest takes %.2f times beso'"'"'s time\n", z, s / b}'
done
