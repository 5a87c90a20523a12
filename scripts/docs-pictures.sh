#!/usr/bin/env bash
# Redraws the README's pictures of the automatic optimization: the default
# plate optimized to half its shells with the sample palette; the final
# contour with its scale, the history, and the stepped and smoothed outlines
# side by side (the SVGs drawn by rsvg-convert, joined by ImageMagick); and
# the gallery: each example problem optimized as the README's command line
# runs it, its final picture cut to the drawing and the scale (a short plate
# drawn twice as large, pixel for pixel).
# Usage: scripts/docs-pictures.sh [build/bin]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$(realpath "${1:-build/bin}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/COLOR.BMP "$work/"
(cd "$work" && "$bin/esoplate-batch" optimize --target-fraction 0.5 --paraview none --out run 2>/dev/null)
cp "$work/run/final.png" docs/optimize-final.png
cp "$work/run/history.png" docs/optimize-history.png
rsvg-convert -h 560 -b white "$work/run/outline-stepped.svg" -o "$work/stepped.png"
rsvg-convert -h 560 -b white "$work/run/outline.svg" -o "$work/smooth.png"
convert "$work/stepped.png" "$work/smooth.png" -background white -splice 20x0 +append -alpha remove \
  docs/optimize-outline.png
echo "Wrote docs/optimize-final.png, docs/optimize-history.png and docs/optimize-outline.png"

for example in mbb-half-beam l-bracket cantilever bridge bolted-plate; do
  (cd "$work" && "$bin/esoplate-batch" optimize --problem "$root/examples/problems/$example.json" \
     --pictures last --paraview none --out "$example" 2>/dev/null)
  final="$work/$example/final.png"
  # The drawing inside its frame, trimmed; the scale and caption beside it.
  convert "$final" -crop 659x627+2+2 +repage -trim +repage "$work/plate.png"
  convert "$final" -crop 200x631+663+0 +repage -trim +repage "$work/scale.png"
  w=$(identify -format "%w" "$work/plate.png")
  h=$(identify -format "%h" "$work/plate.png")
  sh=$(identify -format '%h' "$work/scale.png")
  if (( 2 * h <= sh && 2 * w <= 1200 )); then
    convert "$work/plate.png" -filter point -resize 200% "$work/plate.png"
  fi
  convert "$work/scale.png" -background white -gravity west -splice 16x0 "$work/scale.png"
  convert "$work/plate.png" "$work/scale.png" -background white -gravity center +append \
    -bordercolor white -border 12 +repage "docs/example-$example.png"
  echo "Wrote docs/example-$example.png"
done
