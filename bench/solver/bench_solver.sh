#!/usr/bin/env bash
# Speed and memory of the analysis program on plate scripts of the form the
# tool writes: the default 40 x 80 plate, 160 x 320 and 400 x 800.
# Whole runs are timed with hyperfine (median of several), peak memory with
# /usr/bin/time, and the opensees-timing build tells which phase dominates.
#
# usage: bench/solver/bench_solver.sh [build-folder]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../../build}" && pwd)"
program="$build/bin/opensees"
timing="$build/bin/opensees-timing"
for p in "$program" "$timing"; do
  [ -x "$p" ] || { echo "missing $p; build the targets opensees and opensees-timing first" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf "%-9s %8s %10s %9s %9s %9s %10s  %s\n" "plate" "shells" "equations" "median s" "min s" "peak MB" "runs" "phases (s), largest first"
for size in "40 80 10" "160 320 5" "400 800 3"; do
  set -- $size
  nx=$1 ny=$2 runs=$3
  script="$work/plate-$nx.tcl"
  python3 "$here/gen_plate.py" "$nx" "$ny" "$script"
  run="$work/run-$nx"
  mkdir -p "$run"
  cd "$run"
  hyperfine --style none --warmup 1 --runs "$runs" --export-json "$work/h.json" "$program $script" >/dev/null 2>&1
  read -r median min < <(python3 -c "import json,sys; r=json.load(open(sys.argv[1]))['results'][0]; print(r['median'], r['min'])" "$work/h.json")
  /usr/bin/time -o "$work/mem" -f "%M" "$program" "$script" >/dev/null 2>&1
  peak=$(tail -1 "$work/mem")
  phases=$("$timing" "$script" 2>&1 >/dev/null | awk '/^phase/ && $2 != "total" {printf "%s %s\n", $3, $2}' | sort -rn | awk '{printf "%s %s, ", $2, $1}')
  cd "$work"
  # Equations: ux, uz, ry of every node that is not a support (12 support nodes).
  eqs=$(( 3 * ((nx + 1) * (ny + 1) - 12) ))
  printf "%-9s %8d %10d %9.3f %9.3f %9.0f %10d  %s\n" "${nx}x${ny}" $((nx * ny)) "$eqs" "$median" "$min" "$((peak / 1024))" "$runs" "${phases%, }"
done
