#!/usr/bin/env bash
# Drives the real window under Xvfb as a user would, with xdotool, through an
# optimization run:
#   1. Run > Optimize... on the default plate down to 50 %: a picture mid-run
#      and one at the end (window-optimize-running.png, window-optimize-final.png);
#   2. a second run, of a finer plate, stopped mid-run with Esc: the results
#      folder must hold the last good cycle, whole;
#   3. a third run during which the window is closed: no process may be left;
#   4. with a second argument, a 300 x 600 plate after Gen Model and Read
#      Stress (about 20 s and 1 GB for its analysis), saved there.
# Needs a build (build/bin/esoplate, esoplate-batch, opensees), xvfb-run,
# xdotool and imagemagick. Not part of ctest: it runs the real analysis.
#   bash tests/window/optimize_e2e.sh [PICTURE_FOLDER] [PLATE_300x600.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
pictures=$(realpath -m "${1:-$root/docs}")
big=${2:+$(realpath -m "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/COLOR.BMP" "$work/"

cat > "$work/drive.sh" <<'DRIVE'
set -euo pipefail
root=$1 pictures=$2 big=${3:-}
failures=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi; }

. "$root/tests/window/xdrive.sh"
batch_pid() { pgrep -P "$app" -f esoplate-batch || true; }
cycles() { [ -f run/history.csv ] && echo $(( $(wc -l < run/history.csv) - 2 )) || echo -1; }
optimize() {
  focus
  local n; n=$(visible)
  open_menu alt+r                    # Run menu
  accept_dialog o "$n"               # Optimize..., started with the dialog's defaults
  for _ in $(seq 100); do [ -n "$(batch_pid)" ] && break; sleep 0.1; done
}
wait_batch_gone() { for _ in $(seq 1200); do [ -z "$(batch_pid)" ] && break; sleep 0.1; done; }

# 1. A whole run, pictured mid-run and at the end.
start_window
optimize
check "the run starts as a child of the window" '[ -n "$(batch_pid)" ]'
# The default method reaches the target in part of its cycles.
for _ in $(seq 600); do [ "$(cycles)" -ge 20 ] && break; sleep 0.05; done
shot "$pictures/window-optimize-running.png"
wait_batch_gone
sleep 0.5
shot "$pictures/window-optimize-final.png"
last=$(tail -1 run/history.csv)
check "the run reached 50 % alive" "awk -F, '{exit !(\$4 <= 0.5)}' <<< '$last'"
full=$(cycles)   # where the run ends by itself

# 2. Stop mid-run with Esc, on a plate 3 x 3 as fine: its cycles take long
# enough that the key arrives while the run still has many to go.
rm -rf run
settext 814 438 120                  # Num in X Nx
settext 814 462 240                  # Num in Y Ny
optimize
for _ in $(seq 600); do [ "$(cycles)" -ge 10 ] && break; sleep 0.05; done
focus
xdotool key Escape                   # Run > Stop
wait_batch_gone
shot stopped.png
n=$(cycles)
last=$(tail -1 run/history.csv)
alive=$(tail -n +2 run/shells.csv | awk -F, '$2 == 1' | wc -l)
check "Stop ended the run mid-way (after cycle $n of $full)" "[ $n -ge 10 ] && [ $n -lt $full ]"
check "the last cycle's picture is the final one" "cmp -s run/final.png run/cycle-$(printf %03d "$n").png"
check "no picture of a later cycle" "[ ! -e run/cycle-$(printf %03d $((n + 1))).png ]"
check "shells.csv holds the last cycle's $alive alive shells" "[ \"\$(cut -d, -f3 <<< '$last')\" = $alive ]"
check "the last cycle's script and results read back whole" \
  "(cd run && '$root/build/bin/esoplate-batch' read-stress --rr 0 > /dev/null)"

# 3. Close the window during a run.
rm -rf run
optimize
for _ in $(seq 600); do [ "$(cycles)" -ge 20 ] && break; sleep 0.05; done
batch=$(batch_pid)
children=$(cat /proc/"$batch"/task/"$batch"/children 2>/dev/null || true)
focus
xdotool key ctrl+q                   # File > Quit, as closing the window
closed=1
for _ in $(seq 300); do kill -0 "$app" 2>/dev/null || { closed=0; break; }; sleep 0.1; done
[ $closed = 0 ] || kill "$app"
wait "$app" || true
check "the window closed once its run had ended" "[ $closed = 0 ]"
check "no optimization process left" "! kill -0 $batch 2>/dev/null"
for c in $children; do check "no analysis process $c left" "! kill -0 $c 2>/dev/null"; done
check "nothing of ours still running" "! pgrep -f '$root/build/bin/' > /dev/null"
n=$(cycles)
check "the closed run's last cycle is whole (cycle $n)" "cmp -s run/final.png run/cycle-$(printf %03d "$n").png"

# 4. A fine plate after Read Stress.
if [ -n "$big" ]; then
  start_window
  settext 820 438 300                # Nx
  settext 820 462 600                # Ny
  settext 804 98 300                 # support point 3
  settext 804 122 299                # support point 4
  settext 804 186 180000             # load point 1
  settext 804 210 179999             # load point 2
  settext 820 530 0.01               # Reject Ratio RR
  click 776 572                      # Gen Model
  for _ in $(seq 1200); do pgrep -P "$app" > /dev/null || break; sleep 0.1; done
  sleep 0.5
  click 776 604                      # Read Stress
  sleep 2
  click 331 400                      # a shell in the middle: its stress on the scale
  shot "$big"
  kill "$app"; wait "$app" || true
fi
exit $failures
DRIVE

cd "$work"
xvfb-run -a -s "-screen 0 1280x1024x24" bash drive.sh "$root" "$pictures" "$big"
echo "Pictures in $pictures${big:+ and $big}"
