#!/usr/bin/env bash
# Drives the real window under Xvfb as a user would and saves a picture of it:
# "Gen Model", then "Testing" with RR rising to 0.1, then a press on a kept
# shell. Needs a build (build/bin/esoplate and build/bin/opensees), xvfb-run,
# xdotool and imagemagick. Not part of ctest: it runs the real analysis.
#   bash tests/window/screenshot.sh [OUTPUT.png]   (default docs/window.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=$(realpath -m "${1:-$root/docs/window.png}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/COLOR.BMP" "$work/"

cat > "$work/drive.sh" <<'DRIVE'
set -euo pipefail
root=$1 out=$2
. "$root/tests/window/xdrive.sh"
start_window
wait_analysis() {
  for _ in $(seq 300); do pgrep -P "$app" >/dev/null || break; sleep 0.1; done
  sleep 0.5
}
click 776 572; wait_analysis                 # Gen Model
for rr in 0.02 0.04 0.06 0.08 0.1; do
  settext 820 530 "$rr"                      # Reject Ratio RR
  click 776 636; wait_analysis               # Testing
done
click 245 560                                # a kept shell near the bottom-left support
shot "$out"
kill "$app"; wait "$app" || true
DRIVE

cd "$work"
xvfb-run -a -s "-screen 0 1280x1024x24" bash drive.sh "$root" "$out"
echo "Saved $out"
