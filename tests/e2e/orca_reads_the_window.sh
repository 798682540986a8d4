#!/usr/bin/env bash
# A real screen reader, Orca, reads the built program in a real X server: what it says, written to
# a file by speech-dispatcher, must name the window, the text area and the count field with its
# caption, read the word a word move lands on and the line a line move lands on, and tell an undo.
# Each check waits for Orca's own words, with a bound; keys with Ctrl are pressed as hold_ctrl
# says.
# Run inside scripts/with-xvfb, with the program's path as the argument.
set -euo pipefail

program=$1
here=$(cd "$(dirname "$0")" && pwd)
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
  "$here/atspi_reader.py" present 2>/dev/null && break
  sleep 0.2
done
"$here/atspi_reader.py" present || fail "the program did not join the accessibility bus"
start_orca
expect_speech "the window at Orca's start" "Quillfog ( anti Robot mail Finder ) frame."
expect_speech "the text area, focused, at Orca's start" "Addresses text."

# Focus moves by keys, as a reader's user moves it. (A click is no good: when Orca handles the
# button press after the program has moved the focus, it takes the new focus in silence.)
mark_speech
xdotool key Tab
expect_speech "Tab from the text area" "Generate push button."
mark_speech
xdotool key Tab
expect_speech "the count field focused" "Tedad : text."
expect_speech "the count field's text, selected as it takes the focus" "5000"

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
