#!/usr/bin/env bash
# Drives the real window under Xvfb as a user would, with xdotool, in Live
# mode on the default plate: Run > Live starts a run at once; then the load
# is moved three times by typing into Load Point 1 and pressing Enter. Each
# time the run must end by itself (its end files written, before the cycle
# limit) on a published design that differs from every one before, with the
# new load shell alive. A picture of the last design goes to
# PICTURE_FOLDER (window-live-moved.png).
# Needs a build (build/bin/esoplate, esoplate-batch), xvfb-run, xdotool and
# imagemagick. Not part of ctest: it runs the real window and analysis.
#   bash tests/window/live_e2e.sh [PICTURE_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
pictures=$(realpath -m "${1:-$root/docs}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/COLOR.BMP" "$work/"

cat > "$work/drive.sh" <<'DRIVE'
set -euo pipefail
root=$1 pictures=$2
failures=0
check() { if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; failures=$((failures + 1)); fi; }

. "$root/tests/window/xdrive.sh"
start_window
batch_pid() { pgrep -P "$app" -f esoplate-batch || true; }
# A run has ended by itself when its end files are there and no batch
# program runs; each start removes them (CO.TCL) before its first cycle.
wait_run_end() {
  for _ in $(seq 1200); do [ -z "$(batch_pid)" ] && [ -f live/CO.TCL ] && return 0; sleep 0.05; done
  return 1
}
design() { tail -n +2 live/shells.csv | cut -d, -f2 | tr -d '\n' | sha256sum | cut -c1-16; }
alive_shell() { awk -F, -v e="$1" '$1 == e { print $2 }' live/shells.csv; }
rows() { echo $(( $(wc -l < live/history.csv) - 1 )); }

click 880 380                        # the window takes the keyboard
open_menu alt+r                      # Run menu
xdotool key l                        # Live
check "Live starts a run at once" 'for _ in $(seq 100); do [ -n "$(batch_pid)" ] && break; sleep 0.05; done; [ -n "$(batch_pid)" ] || [ -f live/CO.TCL ]'
check "the first live run ended by itself" wait_run_end
seen=" $(design) "
for load in 3180 1640 3161; do
  rm -f live/CO.TCL.seen; mv live/CO.TCL live/CO.TCL.seen   # so that the next end is this run's
  click 804 186                      # Load Point 1
  xdotool key ctrl+a; xdotool type "$load"; xdotool key Return
  check "moving the load to $load ended by itself ($(wait_run_end && rows) cycles)" '[ -f live/CO.TCL ] && [ $(rows) -le 200 ]'
  d=$(design)
  check "the design for load $load is a new one" '[[ "$seen" != *" $d "* ]]'
  check "load shell $load is alive" '[ "$(alive_shell $load)" = 1 ]'
  check "the run's problem has load $load" 'grep -q "\"loads\": \[{\"shells\": \[$load, 3199\]" live/problem.json'
  seen="$seen$d "
done
sleep 0.3
shot "$pictures/window-live-moved.png"
xdotool key ctrl+q
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && kill "$app"
wait "$app" || true
check "nothing of ours still running" "! pgrep -f '$root/build/bin/' > /dev/null"
exit $failures
DRIVE

cd "$work"
xvfb-run -a -s "-screen 0 1280x1024x24" bash drive.sh "$root" "$pictures"
echo "Pictures in $pictures"
