# What the window scripts share, sourced by their drive scripts under Xvfb
# (which set $root): the window started and found, pointing into its client
# area, typing into a field, and a picture of the window.

# Starts the window (arguments passed on) and waits until it is mapped with
# its menu bar above the designed client area: X, Y, WIDTH, HEIGHT, menu.
start_window() {
  "$root/build/bin/esoplate" "$@" >> app.log 2>&1 & app=$!
  win=$(timeout 60 xdotool search --sync --onlyvisible --name "OpenSEES Topology" | head -1)
  for _ in $(seq 600); do
    eval "$(xdotool getwindowgeometry --shell "$win")"   # X Y WIDTH HEIGHT
    [ "$HEIGHT" -gt 696 ] && break
    sleep 0.05
  done
  menu=$((HEIGHT - 696))   # no window manager: the client area is the designed 696 high
}
# Pixels from the client area's top-left corner, below the menu bar. Without
# a window manager nothing paces the input: each step gives the window a
# moment to take it (checks of results poll for their files instead).
at() { xdotool mousemove $((X + $1)) $((Y + menu + $2)); sleep 0.1; }
click() { at "$1" "$2"; xdotool click 1; sleep 0.3; }
settext() { click "$1" "$2"; xdotool key ctrl+a; xdotool type "$3"; sleep 0.2; }
visible() { xdotool search --onlyvisible --pid "$app" 2>/dev/null | wc -l; }
# Whether more than $1 windows become visible (a menu or dialog opened), or
# no more than $1 (it closed). They return as soon as it happens; the cap,
# $2 polls of 50 ms (1200: a minute), only ends a wait for what never comes.
opened() { for _ in $(seq "${2:-1200}"); do [ "$(visible)" -gt "$1" ] && return 0; sleep 0.05; done; return 1; }
closed() { for _ in $(seq "${2:-1200}"); do [ "$(visible)" -le "$1" ] && return 0; sleep 0.05; done; return 1; }
# Opens a menu by its key (alt+r) and waits until its popup is mapped, so
# that the next key lands in it.
open_menu() {
  local before; before=$(visible)
  xdotool key "$1"
  opened "$before" || { echo "the menu of $1 did not open" >&2; return 1; }
}
# Runs a key that opens a dialog and accepts the dialog with Return. A
# mapped dialog takes keys only once Qt has activated it, which X does not
# show: Return is pressed again until the dialog closes. From a menu, $2 is
# the count of windows visible before the menu opened.
accept_dialog() {
  local before=${2:-$(visible)}
  xdotool key "$1"
  opened "$before" || { echo "the dialog of $1 did not open" >&2; return 1; }
  for _ in $(seq 30); do
    xdotool key Return
    closed "$before" 40 && return 0
  done
  echo "the dialog of $1 did not close" >&2; return 1
}
# Without a window manager nobody gives the window the keyboard back after a
# dialog: a click on its background does.
focus() { click 880 380; }
# The window as it is on the screen, the pointer moved out of it.
shot() {
  xdotool mousemove 1270 1010; sleep 0.4
  import -window root shot.png
  convert shot.png -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}
