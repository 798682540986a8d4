#!/usr/bin/env bash
# The built program on a real accessibility bus (AT-SPI, with its own D-Bus session, bus launcher
# and registry), in a real X server with a window manager. A stand-in screen reader registers
# for text changes and caret moves, which is what makes Qt send them; then 6,000,000 addresses are
# generated, selected, copied and deleted, the delete undone, and the copy pasted. After each
# edit the program must still be on the bus, and what a reader reads there must agree with the
# text area: its character count (each line end one character), the caret and the line at it. No
# event may carry more than 1 MB of text. The names and roles of the window, the text area and the
# count field are read over the bus too. What the reader saw is printed.
# Run inside scripts/with-xvfb, with the program's path as the argument.
set -euo pipefail

program=$1
here=$(cd "$(dirname "$0")" && pwd)
reader="$here/atspi_reader.py"
# shellcheck source=tests/e2e/x11-session.sh
source "$here/x11-session.sh"
# shellcheck source=tests/e2e/a11y-session.sh
source "$here/a11y-session.sh"

start_accessibility_bus

"$reader" listen "$work/events" 2>"$work/listener.err" &
listener=$!
pids+=("$listener")
for _ in $(seq 100); do
  grep -q listening "$work/events" 2>/dev/null && break
  sleep 0.1
done
grep -q listening "$work/events" 2>/dev/null || fail "the stand-in reader did not register: $(cat "$work/listener.err")"

start_window_manager
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program "$program"
for _ in $(seq 100); do
  "$reader" names >"$work/names" 2>/dev/null && break
  sleep 0.2
done
"$reader" names >"$work/names" || fail "the names could not be read over the bus"
cat "$work/names"
grep -qx 'window: frame "Quillfog ( anti Robot mail Finder )"' "$work/names" || fail "the window's role or name"
grep -qx 'text area: text "Addresses"' "$work/names" || fail "the text area's role or name"
grep -qx "count field: text \"Tedad :\" labelled by \\['Tedad :'\\]" "$work/names" || fail "the count field's name or label"

generate 6000000
lines=6000000
xdotool mousemove --window "$window" 200 245 click 1    # into the text area
# Prints what the reader sees once the program has settled and it agrees with the count given;
# fails if the program is off the bus or never agrees.
# The caret is at the end each time, on the empty last line.
expect_view() {
  local what=$1 count=$2 seen="" expected
  expected="count $count caret $count line $count-$count ''"
  for _ in $(seq 150); do
    seen=$("$reader" view 2>&1) || fail "after $what the program is not on the accessibility bus: $seen"
    [ "$seen" = "$expected" ] && break
    sleep 0.2
  done
  [ "$seen" = "$expected" ] || fail "after $what the reader sees '$seen', not '$expected'"
  echo "after $what: $seen"
}
# Each address and its line end, one character to a reader: more characters than lines.
full=0
for _ in $(seq 300); do
  full=$("$reader" view | awk '{print $2}') || fail "the program is not on the accessibility bus after Generate"
  [ "$full" -gt "$lines" ] && break
  sleep 0.2
done
[ "$full" -gt "$lines" ] || fail "the reader sees $full characters for $lines lines"
xdotool key --clearmodifiers ctrl+a ctrl+c Delete
expect_view "deleting all $lines lines" 0
xdotool key --clearmodifiers ctrl+z
expect_view "undoing the delete" "$full"
# The undo left the caret after the lines (a selection of millions is not put back), where Ctrl+End
# keeps it, and the paste goes after them.
xdotool key --clearmodifiers ctrl+End ctrl+v
expect_view "pasting them after them" $((2 * full))

# The events: none carries more than 1 MB of text (the count is of characters, each at most 3 bytes).
kill "$listener"
largest=$(awk '/^text-changed/ {if ($4 > m) m = $4} END {print m + 0}' "$work/events")
[ "$largest" -le 349525 ] || fail "an event carried $largest characters"
echo "events told: $(grep -c . "$work/events"), the largest text $largest characters"
close_and_expect_clean_end
echo "PASS: the program stayed on the accessibility bus through edits of millions of lines, and readers' views agreed"
