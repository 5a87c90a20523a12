#!/usr/bin/env bash
# Redraws the README's pictures of the automatic optimization: the default
# plate optimized to half its shells with the sample palette; the final
# contour with its scale, the history, and the stepped and smoothed outlines
# side by side (the SVGs drawn by rsvg-convert, joined by ImageMagick).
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
