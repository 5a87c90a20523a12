#!/usr/bin/env bash
# Design quality of the two optimization methods: both plates to 50 % and
# 30 % alive with each method, through our analysis program. Per run it
# prints the analyses, wall seconds, alive count, compliance C = sum F.u of
# the final design, its ratio to the compliance of a reference density
# design (penalty 3, filter radius 1.5, thresholded to the same count and
# analysed with the same shell model), corner-only contacts, islands and,
# for the symmetric 60 x 30 plate, whether the design is its own mirror image.
# Usage: bench/quality/bench_quality.sh [build/bin] [extra optimize options...]
set -euo pipefail
bin=$(realpath "${1:-build/bin}")
shift || true
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

default_plate=()
wide_plate=(--nx 60 --ny 30 --supports 1,60 --loads 1770,1771 --direction UZ)
# plate, target count (the reference's alive count), reference C
cases=(
  "default 1609 9.219e6"
  "default 941 1.486e7"
  "60x30 910 7.631e5"
  "60x30 542 1.028e6"
)

printf '%-8s %6s %-6s %9s %8s %6s %12s %7s %7s %12s %9s\n' \
  plate target method analyses seconds alive C ratio corners "islands(sh)" symmetric
for method in beso eso; do
  for c in "${cases[@]}"; do
    read -r plate shells ref <<<"$c"
    if [ "$plate" = default ]; then geometry=("${default_plate[@]}"); else geometry=("${wide_plate[@]}"); fi
    out="$plate-$shells-$method"
    start=$(date +%s.%N)
    "$bin/esoplate-batch" optimize "${geometry[@]}" --method "$method" --target-fraction 0 \
      --target-shells "$shells" --max-cycles 600 --out "$out" "$@" >"$out.txt" 2>"$out.log" || true
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.1f", b - a}')
    # history.csv: cycle,rr,alive,fraction,max_stress,seconds,compliance,corner_contacts,islands,island_shells
    read -r analyses alive C corners islands islandShells < <(awk -F, 'NR > 1 {n++; l = $0}
      END {split(l, f, ","); print n, f[3], f[7], f[8], f[9], f[10]}' "$out/history.csv")
    ratio=$(awk -v c="$C" -v r="$ref" 'BEGIN {printf "%.4f", c / r}')
    symmetric=-
    if [ "$plate" = 60x30 ]; then
      # shells.csv: label,alive,mises,ratio; the mirror of column j is 59 - j.
      symmetric=$(awk -F, 'NR > 1 {a[$1] = $2} END {
        for (e = 1; e <= 1800; e++) { j = (e - 1) % 60; m = e - j + (59 - j); if (a[e] != a[m]) { print "no"; exit } }
        print "yes" }' "$out/shells.csv")
    fi
    printf '%-8s %6s %-6s %9s %8s %6s %12.4e %7s %7s %12s %9s\n' "$plate" "$shells" "$method" "$analyses" \
      "$seconds" "$alive" "$C" "$ratio" "$corners" "$islands($islandShells)" "$symmetric"
    if ! grep -q "Stopped after" "$out.txt"; then echo "  ($method did not finish: $(tail -1 "$out.log"))"; fi
  done
done
