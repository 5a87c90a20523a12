#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) into build-fuzz/ and runs each for a while
# on a corpus seeded from tests/fixtures. Prints executions and coverage per
# harness; exits non-zero when one finds something (the input that did is in
# build-fuzz/artifacts/).
#   bash tests/fuzz/run.sh [seconds per harness, 60] [harness ...]
#   bash tests/fuzz/run.sh --total SECONDS [harness ...]   (CI: the time shared out)
# Without names it runs every harness tests/fuzz/CMakeLists.txt builds.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
total=
if [ "${1:-}" = --total ]; then
  total=${2:?--total needs a number of seconds}
  shift 2
  seconds=
else
  seconds=${1:-60}
  shift || true
fi
mapfile -t all < <(sed -nE 's/^[[:space:]]*esoplate_fuzzer\([[:space:]]*(fuzz_[A-Za-z0-9_]+).*/\1/p' tests/fuzz/CMakeLists.txt)
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=("${all[@]}")
if [ ${#harnesses[@]} -eq 0 ]; then
  echo "tests/fuzz/CMakeLists.txt builds no harness" >&2
  exit 1
fi
# A share of the total, at least 5 s each.
if [ -n "$total" ]; then
  seconds=$(( total / ${#harnesses[@]} ))
  [ "$seconds" -lt 5 ] && seconds=5
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DESOPLATE_FUZZ=ON \
  -DESOPLATE_BUILD_TESTS=OFF -DESOPLATE_BUILD_BENCH=OFF -DESOPLATE_RUNTIME_TUNING=OFF >/dev/null
cmake --build build-fuzz -j 2 --target "${harnesses[@]}"

fixtures=$root/tests/fixtures/golden
seeds() {  # seeds <harness> <folder>
  local dir=$2 i=0
  rm -rf "$dir"
  mkdir -p "$dir"
  case $1 in
    fuzz_result_reader)
      # The first byte picks the plate (see the harness), the rest is a result file.
      for f in small/ele0.out mixed/ele0.out one-element/e.out default/ele0.out partial/ele12.out; do
        for plate in 0 1 2 3 4 5; do
          { printf "\\$(printf '%03o' $plate)"; cat "$fixtures/$f"; } > "$dir/seed-$((i++))"
        done
      done ;;
    fuzz_command_line)
      # The golden cases' fields, one NUL after each argument.
      printf '%s\0' gen-model --nx 2 --ny 1 --supports 1,0,0,0 --loads 2,0,0,0 --direction UZ --no-analysis > "$dir/small"
      printf '%s\0' testing --nx 4 --ny 3 --supports 1,4 --loads 12 --direction UX+UZ --rr 0.1 > "$dir/mixed"
      printf '%s\0' read-stress --nx 25 --ny 50 --supports 1,25,0,0 --loads 1250,1249,0,0 --rr 0.25 --png a.png > "$dir/partial"
      printf '%s\0' optimize --rr 0.01 --er 0.01 --target-fraction 0.5 --target-shells 100 --max-cycles 200 --out run --no-keep > "$dir/default"
      printf '%s\0' --help > "$dir/help" ;;
    fuzz_problem_file)
      cp examples/problems/*.json "$dir/" ;;
    fuzz_script)
      for f in small/CO.TCL mixed/CO.TCL one-element/one.tcl; do cp "$fixtures/$f" "$dir/seed-$((i++))"; done ;;
    fuzz_study)
      # A study of each method as a run writes it.
      printf '%s' '{"program": "esoplate-batch", "version": "0.1", "command": "optimize", "plate": {"nx": 40, "ny": 80,
 "supports": [1, 2, 40, 39], "loads": [3200, 3199, 0, 0], "direction": "UX"}, "palette": "COLOR.BMP", "options":
 {"method": "beso", "er": 0.023, "filter-radius": 1.8, "max-add": 0.02, "tolerance": 0.001, "target-fraction": 0.5,
 "target-shells": 0, "max-cycles": 200, "keep": true, "out": "run", "analysis-program": "", "pictures": "every",
 "paraview": "every"}}' > "$dir/beso"
      printf '%s' '{"plate": {"nx": 12, "ny": 20, "direction": "UZ"}, "options": {"method": "eso", "rr": 0.03,
 "er": null, "filter-radius": 1.5, "keep": false, "pictures": "none", "paraview": "last"}}' > "$dir/eso" ;;
  esac
}

export TMPDIR=${TMPDIR:-$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )}
failed=0
summary=()
for h in "${harnesses[@]}"; do
  corpus=build-fuzz/corpus/$h
  mkdir -p "$corpus" build-fuzz/artifacts
  seeds "$h" "build-fuzz/seeds/$h"
  log=build-fuzz/$h.log
  echo "== $h: $seconds s"
  if ! "build-fuzz/bin/$h" "$corpus" "build-fuzz/seeds/$h" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/$h-" >"$log" 2>&1; then
    failed=1
    tail -n 40 "$log"
  fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(echo "$last" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || echo '?')
  ft=$(echo "$last" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*' || echo '?')
  corp=$(echo "$last" | grep -o 'corp: [0-9]*' | grep -o '[0-9]*' || echo '?')
  summary+=("$(printf '%-20s %10s executions  %6s edges  %6s features  %5s inputs' "$h" "$execs" "$cov" "$ft" "$corp")")
done
printf '%s\n' "${summary[@]}"
exit $failed
