#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job in ./work: the
# window when there is a display; without one, the automatic optimization of
# the default plate down to half its shells.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
bash scripts/build.sh
mkdir -p work
[ -f work/COLOR.BMP ] || cp examples/COLOR.BMP work/
cd work
if [ -n "${DISPLAY:-}" ] && [ -x "$root/build/bin/esoplate" ]; then
  echo "Starting the window in $root/work"
  exec "$root/build/bin/esoplate"
fi
echo "No display: optimizing the default plate without the window"
"$root/build/bin/esoplate-batch" optimize --target-fraction 0.5 --out run
echo "Pictures: $root/work/run/final.png, cycle-*.png and history.png; layout: layout.svg"
