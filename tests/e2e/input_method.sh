#!/usr/bin/env bash
# The built program in a real X server with a real input method: ibus with the anthy engine, in a
# session bus of its own. Japanese is composed on the start-up text's first and fourth lines, and the
# candidate window must open by the caret each time; then a composition on the second line is left
# by a click on the third, which must commit it where it was written. The page must hold exactly
# that, each Japanese character a '?' in the program's code page. Last, Ctrl+Z while composing must
# undo nothing and leave the composition for Return to commit on its line. (The count field is left
# alone: anthy types its digits full width.)
# Run inside scripts/with-xvfb, with the program's path as the argument.
set -euo pipefail

program=$1
# shellcheck source=tests/e2e/x11-session.sh
source "$(cd "$(dirname "$0")" && pwd)/x11-session.sh"

# A private home and session bus, so that nothing of the calling user's desktop takes part. The
# anthy engine is a Python program started through PATH: it needs Debian's python3, with gi.
export PATH=/usr/bin:/bin:$PATH
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$work/bus.address" 4>"$work/bus.pid"
pids+=("$(cat "$work/bus.pid")")
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS

# Set before the daemon starts: the engine to load (or the panel may fall back to the keyboard
# layout), and anthy's hiragana mode (it starts in Latin mode, where keys pass straight through).
gsettings set org.freedesktop.ibus.general preload-engines "['anthy']"
gsettings set org.freedesktop.ibus.engine.anthy.common input-mode 0

start_window_manager
ibus-daemon --panel=disable >"$work/ibus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do ibus address >/dev/null 2>&1 && break; sleep 0.1; done
/usr/libexec/ibus-ui-gtk3 >"$work/panel.log" 2>&1 &
panel=$!
pids+=("$panel")

# Ready once the daemon, the panel and the engine are on its bus and the engine is anthy.
has_owner() {
  dbus-send --address="$(ibus address)" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
for _ in $(seq 300); do
  has_owner org.freedesktop.IBus && has_owner org.freedesktop.IBus.Panel &&
    has_owner org.freedesktop.IBus.Anthy && [ "$(ibus engine 2>/dev/null)" = anthy ] && break
  sleep 0.1
done
[ "$(ibus engine 2>/dev/null)" = anthy ] || fail "ibus did not start with anthy: $(cat "$work/ibus.log")"

QT_IM_MODULE=ibus start_program "$program"
startup=$(copy_text_area)
credit=${startup##*$'\n'}

# The text area's lines are about 13 pixels high from its top; a click puts the caret on one.
caret_to_end_of_line() { # line $1, from 0
  xdotool mousemove --window "$window" 200 $((10 + 13 * $1)) click 1 key --clearmodifiers End
}

# Composes at the caret, opens the candidate list and prints the list window's top left corner;
# leaves the candidate committed.
candidates_at_caret() {
  local list="" x y
  xdotool type --delay 60 nihon
  xdotool key --delay 150 space space
  for _ in $(seq 100); do
    list=$(xdotool search --onlyvisible --pid "$panel" 2>/dev/null | head -n1 || true)
    [ -n "$list" ] && break
    sleep 0.1
  done
  [ -n "$list" ] || fail "no candidate window opened"
  eval "$(xdotool getwindowgeometry --shell "$list")"
  x=$X y=$Y
  xdotool key --clearmodifiers Return
  for _ in $(seq 50); do
    xdotool search --onlyvisible --pid "$panel" >/dev/null 2>&1 || break
    sleep 0.1
  done
  echo "$x $y"
}

# The main window's place on the screen (xdotool counts a framed window's place from its frame).
window_x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
window_y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
caret_to_end_of_line 0
read -r x1 y1 < <(candidates_at_caret)
caret_to_end_of_line 3
read -r x2 y2 < <(candidates_at_caret)
# The list opens just below the line composed on, wherever the caret is: three lines lower the
# second time, and near the caret's place along the line.
lines_apart=$(((y2 - y1 + 6) / 13))
[ "$lines_apart" -eq 3 ] ||
  fail "the candidate window moved by $((y2 - y1)) pixels between lines three apart (at $y1, then $y2)"
below=$((y1 - window_y - 13))
[ "$below" -ge -4 ] && [ "$below" -le 30 ] ||
  fail "the candidate window is $below pixels below the first line's foot, not by the caret"
[ "$x1" -gt "$window_x" ] && [ "$x1" -lt $((window_x + 425)) ] ||
  fail "the candidate window's left edge $x1 is not over the text area (from $window_x)"

# Composing, then a click on another line: what was composed stays where it was written.
caret_to_end_of_line 1
xdotool type --delay 60 nihon
sleep 0.3
xdotool mousemove --window "$window" 10 $((10 + 13 * 2)) click 1
sleep 0.3

expected_lines=('??' '??n' "$credit" '??')
expect_text_area "the composed text" "${expected_lines[@]}"

save_to_file
expect_page "${expected_lines[@]}"

# Composing, then Ctrl+Z: the composition stays, and the Return after it commits it where it was
# written; the last edit before it, the composition committed on the second line, stays too.
caret_to_end_of_line 3
xdotool type --delay 60 nihongo
sleep 0.3
xdotool key --clearmodifiers ctrl+z
sleep 0.3
xdotool key --clearmodifiers Return
expect_text_area "Return after Ctrl+Z while composing" '??' '??n' "$credit" '??????'

close_and_expect_clean_end
ibus exit >/dev/null 2>&1 || true
echo "PASS: the candidate window opened by the caret on two lines, a click committed the composed text in place, Ctrl+Z left a composition for Return to commit"
