#!/usr/bin/env bash
# Takes the README's pictures of the window again, from the build as it is:
# docs/window.png (the manual cycle, tests/window/screenshot.sh) and
# docs/window-optimize-running.png, docs/window-optimize-final.png (Optimize…
# with the dialog's defaults, tests/window/optimize_e2e.sh, which also runs
# its checks). Needs what those two need: a build, xvfb-run, xdotool and
# imagemagick.
#   bash tests/window/readme_pictures.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
bash "$root/tests/window/screenshot.sh" "$root/docs/window.png"
bash "$root/tests/window/optimize_e2e.sh" "$root/docs"
