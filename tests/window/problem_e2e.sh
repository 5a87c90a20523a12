#!/usr/bin/env bash
# Drives the real window under Xvfb with xdotool through a problem edited on
# the drawing:
#   1. File > Open Problem... (Ctrl+O) on examples/problems/mbb-half-beam.json;
#      a support dragged along the bottom, a load on a top node, a void block
#      (Shift+drag); a picture of it (window-problem-edit.png);
#   2. File > Save Problem (Ctrl+S), then Run > Optimize... (F6): the run's
#      problem.json must be the saved file, byte for byte, and hold the edits;
#   3. the window closed, opened again on the saved file, saved as another
#      file (the same bytes) and optimized again: the same design.
# Needs a build (build/bin/esoplate, esoplate-batch), xvfb-run, xdotool,
# imagemagick and python3. Not part of ctest: it runs whole optimizations.
#   bash tests/window/problem_e2e.sh [PICTURE_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
pictures=$(realpath -m "${1:-$root/docs}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/COLOR.BMP" "$work/"
cp "$root/examples/problems/mbb-half-beam.json" "$work/part.json"

cat > "$work/drive.sh" <<'DRIVE'
set -euo pipefail
root=$1 pictures=$2 work=$3
failures=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi; }

. "$root/tests/window/xdrive.sh"
# The pixel of node (row, col) of the 60 x 20 plate, as the drawing fits it
# (display/view.h: 80 % of the 663 x 631 surface, centred), in the client area.
node() { awk -v i="$1" -v j="$2" 'BEGIN { s = 663 * 0.8 / 6000; printf "%d %d", int((100*j - 3000) * s + 331.5 + 17.5), int(315.5 - (100*i - 1000) * s + 17.5) }'; }
# The centre of shell (row, col).
shell() { awk -v i="$1" -v j="$2" 'BEGIN { s = 663 * 0.8 / 6000; printf "%d %d", int((100*j + 50 - 3000) * s + 331.5 + 17.5), int(315.5 - (100*i + 50 - 1000) * s + 17.5) }'; }
drag() {   # x1 y1 x2 y2
  at "$1" "$2"; xdotool mousedown 1; sleep 0.1
  at $((($1 + $3) / 2)) $((($2 + $4) / 2)); at "$3" "$4"
  xdotool mouseup 1; sleep 0.4
}
mode() { focus; local n; n=$(visible); open_menu alt+p; xdotool key "$1"; closed "$n" || { echo "the Problem menu did not close" >&2; return 1; }; }
open_problem() {
  focus; xdotool key ctrl+o; sleep 1.2
  xdotool type "$work/part.json"; xdotool key Return; sleep 1
  focus; sleep 0.3
}
batch_pid() { pgrep -P "$app" -f esoplate-batch || true; }
optimize() {
  focus; accept_dialog F6
  for _ in $(seq 100); do [ -n "$(batch_pid)" ] && break; sleep 0.1; done
  for _ in $(seq 1800); do [ -z "$(batch_pid)" ] && break; sleep 0.1; done
  sleep 0.5
}
quit() {
  focus; xdotool key ctrl+q
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && { kill "$app"; echo "FAIL the window did not close"; failures=$((failures + 1)); }
  wait "$app" || true
}

# 1. Open, edit, picture.
start_window
open_problem
check "the title names the file" "xdotool getwindowname $win | grep -q '^part.json — '"
mode t                                          # Problem > Supports (both directions held)
drag $(node 0 50) $(node 0 54)                  # bottom row, columns 50 .. 54
mode l                                          # Problem > Loads
click $(node 20 45)                             # a top node: the load dialog
xdotool key Return; sleep 0.5                   # its defaults: 100000 N down
mode v                                          # Problem > Void
xdotool keydown shift
drag $(shell 6 10) $(shell 13 19)               # a block of 8 x 10 shells
xdotool keyup shift
check "the title says the edits are unsaved" "xdotool getwindowname $win | grep -q '^part.json\* — '"
shot "$pictures/window-problem-edit.png"

# 2. Save, optimize.
focus; xdotool key ctrl+s; sleep 0.5
check "saved: no * in the title" "xdotool getwindowname $win | grep -q '^part.json — '"
python3 - part.json <<'PY' && ok=0 || ok=1
import json, sys
p = json.load(open(sys.argv[1]))
held = [s for s in p["supports"] if s["fix"] == "xz"]
assert held and held[0]["nodes"] == [51, 52, 53, 54, 55], p["supports"]
forces = [l for l in p["load_cases"][0]["loads"]]
assert any(20 * 61 + 46 in l.get("nodes", []) and l["force_per_node"] == [0, -100000] for l in forces), forces
void = [r for r in p["regions"] if r["role"] == "void"][0]["shells"]
assert void == [r * 60 + c + 1 for r in range(6, 14) for c in range(10, 20)], void
PY
check "the saved file holds the support, the load and the 80 void shells" "[ $ok = 0 ]"
optimize
check "the run finished" "[ -f run/final.png ] && [ -f run/shells.csv ]"
check "the run solved the saved problem (run/problem.json is part.json)" "cmp -s run/problem.json part.json"
check "the void block stayed void" "awk -F, 'NR > 1 && \$1 == 6 * 60 + 11 { exit \$2 != 0 }' run/shells.csv"
shot "$pictures/window-problem-optimized.png"
quit
mv run run1

# 3. Opened again, saved as another file, optimized again.
start_window
open_problem
focus; xdotool key ctrl+shift+s; sleep 1.2
xdotool key ctrl+a; xdotool type "$work/again.json"; xdotool key Return; sleep 0.8
check "the reopened problem saves to the same bytes" "cmp -s part.json again.json"
optimize
check "the same design" "cmp -s <(cut -d, -f1,2 run1/shells.csv) <(cut -d, -f1,2 run/shells.csv)"
check "the same history, but for the times" "cmp -s <(cut -d, -f1-5,7- run1/history.csv) <(cut -d, -f1-5,7- run/history.csv)"
quit
check "nothing of ours still running" "! pgrep -f '$root/build/bin/' > /dev/null"
exit $failures
DRIVE

cd "$work"
xvfb-run -a -s "-screen 0 1280x1024x24" bash drive.sh "$root" "$pictures" "$work"
echo "Pictures in $pictures"
