#!/usr/bin/env bash
# A real screen reader, Orca, reads the built program in a real X server: what it says, written to
# a file by speech-dispatcher, must name the window, the text area and the count field with its
# caption and its whole number, read the word a word move crosses and the line a line move lands
# on, and tell an undo. With 6,000,000 lines all selected, Orca's own command (Insert+T, the time)
# must reach Orca and leave the text alone, a few times over: Qt hands a key to the program when
# Orca has not vetted it within 100 ms; so too after an undo has put all the lines back. Each check
# waits for Orca's own words, with a bound; keys with Ctrl are pressed as hold_ctrl says.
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
start_window_manager
# Orca starts once the program is on the accessibility bus, and reads the active window and its
# focus as it starts. (Qt joins the bus a while after it shows the window; a window activated
# before that is never told.)
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program "$program"
for _ in $(seq 150); do
  "$reader" present 2>/dev/null && break
  sleep 0.2
done
"$reader" present || fail "the program did not join the accessibility bus"
# The lines come before Orca: typed with Orca vetting every key, the count would outrun it. The
# focus goes back to the text area by a key.
lines=6000000
generate "$lines"
xdotool key shift+Tab
count=0
for _ in $(seq 150); do
  count=$("$reader" view | awk '{print $2}') || fail "the program is not on the accessibility bus after Generate"
  [ "$count" -gt "$lines" ] && break
  sleep 0.2
done
[ "$count" -gt "$lines" ] || fail "the reader sees $count characters for $lines lines"
start_orca
# Should a selection Orca did not see made reach it, it would take memory by the gigabyte.
prlimit --pid "$orca" --as=$((6 << 30))
expect_speech "the window at Orca's start" "Quillfog ( anti Robot mail Finder ) frame."
expect_speech "the text area, focused, at Orca's start" "Addresses text."

# Everything selected, then Orca's Insert+T a moment later, as a person would press them: Orca
# takes the select-all from Ctrl held over A; the T must go to Orca, not over the selection.
# Ctrl+Home ends each round's selection.
for round in 1 2 3; do
  hold_ctrl
  xdotool key a
  expect_speech "all $lines lines selected, round $round" "entire document selected"
  xdotool keyup ctrl
  sleep 0.3
  mark_speech
  xdotool key Insert+t
  expect_speech_like "Insert+T, round $round" '[0-9]{1,2}:[0-9]{2}(:[0-9]{2})?( [AP]M)?'
  seen=$("$reader" selection) || fail "round $round: the program is not on the accessibility bus"
  [ "$seen" = "count $count selection 0-$count" ] ||
    fail "round $round: after Insert+T the reader sees '$seen', not the $lines lines still all selected (count $count)"
  mark_speech
  xdotool key ctrl+Home
  expect_speech "round $round: the selection ended" "Text unselected."
done

# The key reaches the program once Orca has vetted it: the reader waits for the text to be back.
expect_all_back_caret_after() {
  local seen=""
  for _ in $(seq 150); do
    seen="$("$reader" selection) $("$reader" view)" || fail "$1: the program is not on the accessibility bus"
    [[ "$seen" == "count $count "* ]] && break
    sleep 0.2
  done
  [[ "$seen" == "count $count selection 0-0 count $count caret $count "* ]] ||
    fail "$1: the reader sees '$seen', not the $count characters back, unselected, the caret after them"
}

# Ctrl+A, Delete, then Ctrl+Z puts all the lines back: too many for Orca to take as a selection it
# did not see made, so the caret goes after them, and Orca must go on answering and speaking; its
# Insert+T must not reach the text.
hold_ctrl
xdotool key a
expect_speech "all $lines lines selected before the deletion" "entire document selected"
xdotool keyup ctrl
mark_speech
xdotool key Delete
expect_speech "the deletion of all the lines" "Text unselected."
hold_ctrl
xdotool key z
expect_all_back_caret_after "the undo"
xdotool keyup ctrl
mark_speech
xdotool key Insert+t
expect_speech_like "Insert+T after the undo" '[0-9]{1,2}:[0-9]{2}(:[0-9]{2})?( [AP]M)?'
expect_all_back_caret_after "Insert+T after the undo"

# Focus moves by keys, as a reader's user moves it. (A click is no good: when Orca handles the
# button press after the program has moved the focus, it takes the new focus in silence.)
mark_speech
xdotool key Tab
expect_speech "Tab from the text area" "Generate push button."
mark_speech
xdotool key Tab
expect_speech "the count field focused" "Tedad : text."
expect_speech "the count field's whole number, selected as it takes the focus" "$lines selected."

mark_speech
xdotool key shift+Tab shift+Tab
expect_speech "the text area focused" "Addresses text."

# The lines come by a paste, in two keys: Qt waits only 100 ms for Orca to vet each key, and
# on a busy machine a run of typed keys outruns it.
printf 'alpha beta gamma\ndelta epsilon' | xclip -selection clipboard -quiet >/dev/null 2>&1 &
pids+=($!)
expect_selection clipboard "$(printf 'alpha beta gamma\ndelta epsilon')" "the lines to paste"
hold_ctrl
xdotool key a
expect_speech "all selected" "entire document selected"
xdotool key v
expect_speech "the paste" "Pasted contents from clipboard."
xdotool keyup ctrl

hold_ctrl
xdotool key Home
expect_speech "Ctrl+Home" "alpha beta gamma"
# Moving on by a word inside the line, Orca speaks the word the caret crossed.
mark_speech
xdotool key Right
expect_speech "a word to the right inside the line" "alpha"
xdotool keyup ctrl

mark_speech
xdotool key Down
expect_speech "a line down" "delta epsilon"
xdotool key End

# Orca speaks the word a move to the left lands on; moving on, the stretch it crossed.
hold_ctrl
xdotool key Left
expect_speech "a word to the left" "epsilon"
mark_speech
xdotool key Left
expect_speech "another word to the left" "delta"
xdotool keyup ctrl

hold_ctrl
xdotool key z
expect_speech "an undo" "undo"
xdotool keyup ctrl

stop_orca
expect_no_key_listeners
close_and_expect_clean_end
echo "PASS: Orca said: $(paste -sd'|' "$work/speech")"
echo "keys Qt gave the program unvetted after 100 ms: $(grep -c 'keyEventError' "$work/stderr" || true)"
