#!/usr/bin/env bash
# Runs kelvora under Xvfb in a copy of the data folder: selects steel 2 ("20Х"), shows its known diagram,
# computes, checks on screenshots that the calculated curves' colours appeared in the diagram, closes the
# window through "Файл" -> "Выход", checks the settings file, and starts the program once more to see that
# it reads the file back (same window bounds, no error message, the same file written again). Then, under
# the openbox window manager, moves the window to the top of the screen and restarts it three times: it
# must come back exactly there.
# Usage: kelvora_e2e.sh <kelvora binary> <data folder>
set -euo pipefail

if [ "${1:-}" = "--inner" ]; then
  shift
  binary="$1"
  work="$2"
  cd "$work"
  export QT_QPA_PLATFORM=xcb

  fail() { echo "kelvora_e2e: $*" >&2; exit 1; }

  # Starts kelvora and waits for its main window; sets pid, wid, X, Y, WIDTH, HEIGHT. A start that
  # could not reach the X server is tried again (up to three times) before it counts as a failure.
  start() {
    local attempt
    for attempt in 1 2 3; do
      "$binary" >"$work/kelvora.log" 2>&1 &
      pid=$!
      wid=""
      for _ in $(seq 100); do
        wid=$(xdotool search --onlyvisible --name "^Kelvora-Demo" 2>/dev/null | head -n 1 || true)
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      [ -n "$wid" ] && break
      kill -0 "$pid" 2>/dev/null && break
      wait "$pid" 2>/dev/null || true
      grep -q "could not connect to display" "$work/kelvora.log" && [ "$attempt" -lt 3 ] && { sleep 1; continue; }
      fail "kelvora ended at start-up: $(cat "$work/kelvora.log")"
    done
    [ -n "$wid" ] || fail "no main window appeared"
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$wid")"
  }

  # Number of pixels of colour $2 (like #FF0000) in the rectangle $3 (WxH+X+Y) of screenshot $1.
  count() {
    convert "$1" -crop "$3" +repage txt:- | grep -ci " $2 " || true
  }

  # Waits up to 10 s for kelvora to end and checks that it ended normally.
  wait_end() {
    for _ in $(seq 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      kill "$pid"
      fail "kelvora did not close"
    fi
    wait "$pid" || fail "kelvora ended with status $?: $(cat "$work/kelvora.log")"
  }

  # "Файл" -> "Выход": open the menu with a click, go up to its last item, press Enter.
  quit() {
    xdotool mousemove $((X + 20)) $((Y + menu / 2)) click 1
    sleep 0.5
    xdotool key Up
    sleep 0.2
    xdotool key Return
    wait_end
  }

  start
  first_bounds="$X $Y $WIDTH $HEIGHT"
  import -window root "$work/start.png"
  # The menu bar ends where the diagram panel's frame begins: the first dark pixel below the window's
  # top edge in a column through the diagram.
  menu=""
  column=$(convert "$work/start.png" -crop "1x80+$((X + 500))+$Y" +repage txt:- | tail -n +2)
  row=0
  while read -r line; do
    value=$(echo "$line" | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/')
    set -- $value
    if [ "$1" -lt 80 ] && [ "$2" -lt 80 ] && [ "$3" -lt 80 ]; then menu=$row; break; fi
    row=$((row + 1))
  done <<<"$column"
  [ -n "$menu" ] || fail "diagram panel not found on the screen"
  cx=$X
  cy=$((Y + menu))
  # The diagram: pbGraph inside Panel3 (190, 0) and its 1-pixel frame.
  diagram="$((WIDTH - 194))x$((HEIGHT - menu - 4))+$((cx + 191))+$((cy + 1))"

  xdotool mousemove $((cx + 70)) $((cy + 71)) click 1            # steel list, row 2
  sleep 0.3
  xdotool mousemove $((cx + 39)) $((cy + 149)) click 1           # "Выбрать"
  sleep 0.5
  xdotool mousemove $((cx + 95)) $((cy + 172)) click 1           # "Показать известный график"
  sleep 0.8
  import -window root "$work/known.png"
  xdotool mousemove $((cx + 5 + 87 + 43)) $((cy + 185 + 120 + 12)) click 1 # "Рассчитать"
  sleep 1.5
  import -window root "$work/computed.png"

  # Calculated A1, A3, Ms and Fs are red, calculated Bf lime; the measured A lines are blue.
  red_known=$(count "$work/known.png" "#FF0000" "$diagram")
  red_computed=$(count "$work/computed.png" "#FF0000" "$diagram")
  lime_computed=$(count "$work/computed.png" "#00FF00" "$diagram")
  blue_known=$(count "$work/known.png" "#0000FF" "$diagram")
  echo "kelvora_e2e: menu $menu px; blue $blue_known after the known diagram; red $red_known -> $red_computed, lime $lime_computed after computing"
  [ "$blue_known" -gt 200 ] || fail "the known diagram is not shown"
  [ "$red_computed" -gt $((red_known + 500)) ] || fail "no calculated curves in red"
  [ "$lime_computed" -gt 50 ] || fail "no calculated Bf curve in lime"

  quit
  ini="$work/kelvora-demo.ini"
  [ -f "$ini" ] || fail "no settings file after closing"
  [ "$(wc -l <"$ini")" -eq 37 ] || fail "the settings file has $(wc -l <"$ini") lines"
  [ "$(grep -c $'\r$' "$ini")" -eq 37 ] || fail "the settings lines do not end in CR LF"
  sed -n '1p;2p;7p;12p;21p;37p' "$ini" | tr -d '\r' | tr '\n' ';' | grep -q \
    "^FormH = $HEIGHT;FormW = $WIDTH;AddNet = 1;DeltaNum = 3;NetFontStyle = 12;Color81 = 255;$" ||
    fail "unexpected settings: $(tr -d '\r' <"$ini" | tr '\n' ';')"
  cp "$ini" "$work/first.ini"

  # Read back: the second start takes the stored bounds without any message box.
  start
  [ "$X $Y $WIDTH $HEIGHT" = "$first_bounds" ] || fail "bounds $X $Y $WIDTH $HEIGHT, stored $first_bounds"
  windows=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | wc -l)
  [ "$windows" -eq 1 ] || fail "$windows visible windows at the second start (a message box?)"
  quit
  cmp -s "$ini" "$work/first.ini" || fail "the settings changed between two runs"

  # Under a window manager (title bars, frames): a window left at the top of the screen comes back
  # exactly there after each restart, its menu bar on the screen.
  # xdotool counts the frame twice in a reparented window's position; xwininfo gives the client area's.
  client_area() {
    eval "$(xwininfo -id "$wid" | sed -n 's/^ *Absolute upper-left X: *\(-*[0-9]*\)/X=\1/p;
      s/^ *Absolute upper-left Y: *\(-*[0-9]*\)/Y=\1/p; s/^ *Width: *\([0-9]*\)/WIDTH=\1/p;
      s/^ *Height: *\([0-9]*\)/HEIGHT=\1/p')"
  }
  openbox >"$work/openbox.log" 2>&1 &
  wm=$!
  trap 'kill "$wm" 2>/dev/null || true' EXIT
  sleep 1.5
  start
  client_area
  xdotool windowmove "$wid" 40 0
  sleep 1
  client_area
  placed="$X $Y $WIDTH $HEIGHT"
  [ "$Y" -ge 0 ] || fail "the window's client area starts above the screen: $placed"
  for run in 1 2 3; do
    quit
    start
    client_area
    [ "$X $Y $WIDTH $HEIGHT" = "$placed" ] ||
      fail "under openbox, restart $run put the window at $X $Y $WIDTH $HEIGHT, it was at $placed"
  done
  quit
  echo "kelvora_e2e: window at $placed under openbox after three restarts"
  echo "kelvora_e2e: passed"
  exit 0
fi

binary="$1"
data="$2"
for tool in xvfb-run Xvfb xdotool xwininfo import convert openbox; do
  command -v "$tool" >/dev/null || { echo "kelvora_e2e: $tool is missing (scripts/bootstrap installs it)" >&2; exit 1; }
done
[ -n "$(ls "$data"/Nets/*.nts 2>/dev/null)" ] || { echo "kelvora_e2e: no network files in $data/Nets" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data"/. "$work"/
rm -f "$work/kelvora-demo.ini"
# -noreset: the server must not reset when the first kelvora closes, or the second start can find it
# unreachable.
xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" --inner "$(realpath "$binary")" "$work"
