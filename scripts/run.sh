#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job in ./work: the
# window when there is a display, else one optimization step without it.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/install-deps.sh
bash scripts/build.sh
mkdir -p work
cp -n examples/COLOR.BMP work/ 2>/dev/null || true
cd work
if [ -n "${DISPLAY:-}" ] && [ -x "$root/build/bin/esoplate" ]; then
  exec "$root/build/bin/esoplate"
fi
"$root/build/bin/esoplate-batch" gen-model --png gen-model.png
"$root/build/bin/esoplate-batch" testing --rr 0.1 --png testing.png
echo "Pictures in $root/work: gen-model.png, testing.png"
