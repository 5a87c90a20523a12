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
"$root/build/bin/esoplate" > app.log 2>&1 & app=$!
for _ in $(seq 100); do win=$(xdotool search --name "OpenSEES Topology" 2>/dev/null | head -1) && [ -n "$win" ] && break; sleep 0.1; done
sleep 0.8
eval "$(xdotool getwindowgeometry --shell "$win")"   # X Y WIDTH HEIGHT
menu=$((HEIGHT - 696))   # no window manager: the client area is the designed 696 high
# Controls are placed in pixels from the client area's top-left corner, below the menu bar.
click() { xdotool mousemove $((X + $1)) $((Y + menu + $2)) click 1; sleep 0.3; }
settext() { click "$1" "$2"; xdotool key ctrl+a; xdotool type "$3"; sleep 0.2; }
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
xdotool mousemove 1200 1000; sleep 0.5
import -window root shot.png
convert shot.png -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
kill "$app"; wait "$app" || true
DRIVE

cd "$work"
xvfb-run -a -s "-screen 0 1280x1024x24" bash drive.sh "$root" "$out"
echo "Saved $out"
