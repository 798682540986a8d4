#!/usr/bin/env bash
# The built program in a real X server with a window manager, its text area edited as a person
# would with xdotool: generate five addresses, type at the start, select a line by keys, copy it
# through the real clipboard and paste it at the end, type and undo, paste text from another
# program, paste the primary selection with a middle click, save, generate again with a line
# selected. The clipboard and the page are read with xclip and compared byte for byte with what the
# edits must give.
# Run inside scripts/with-xvfb, with the program's path as the argument.
set -euo pipefail

program=$1
# shellcheck source=tests/e2e/x11-session.sh
source "$(cd "$(dirname "$0")" && pwd)/x11-session.sh"

start_window_manager
start_program "$program"

generate 5

# The generated list, read back through the real clipboard.
mapfile -t lines < <(copy_text_area)
[ ${#lines[@]} -eq 5 ] || fail "the clipboard holds ${#lines[@]} lines after Ctrl+A Ctrl+C, not 5"
for line in "${lines[@]}"; do
  [[ $line =~ ^[a-y]{1,29}@[a-y]{1,19}(\.com|\.net|\.org|\.ac\.ir|\.ir|\.co\.ir|\.info|\.ws)$ ]] ||
    fail "'$line' is not a generated address"
done

# Typing at the start of the first line.
xdotool key --clearmodifiers ctrl+Home
xdotool type --delay 20 "hello "

# The second line selected by keys: it is the primary selection, and Ctrl+C copies it.
xdotool key --clearmodifiers Down Home shift+End
expect_selection primary "${lines[1]}" "Shift+End"
xdotool key --clearmodifiers ctrl+c
expect_selection clipboard "${lines[1]}" "Ctrl+C"

# Pasted on the empty line after the last address; a typed line after it undone: the typing in one
# step, then its line end.
xdotool key --clearmodifiers ctrl+End ctrl+v
xdotool key --clearmodifiers Return
xdotool type --delay 20 "oops"
xdotool key --clearmodifiers ctrl+z ctrl+z

# Text from another program, with LF line ends, pasted on a line of its own.
printf 'ext1\next2' > "$work/outside.txt"
xclip -quiet -selection clipboard -i "$work/outside.txt" >/dev/null 2>&1 &
pids+=($!)
expect_selection clipboard $'ext1\next2' "xclip"
xdotool key --clearmodifiers Return ctrl+v

# The last line selected, then pasted by a middle click below the lines: at the text's end.
xdotool key --clearmodifiers shift+Home
expect_selection primary "ext2" "Shift+Home"
xdotool mousemove --window "$window" 200 245 click 2

expected_lines=("hello ${lines[0]}" "${lines[1]}" "${lines[2]}" "${lines[3]}" "${lines[4]}" "${lines[1]}" ext1 ext2ext2)
expect_text_area "the edited text" "${expected_lines[@]}"

save_to_file
expect_page "${expected_lines[@]}"

# A new list gives up what was selected in the old one: no empty primary selection is left behind.
xdotool mousemove --window "$window" 30 12 click 1 key --clearmodifiers Home shift+End
expect_selection primary "hello ${lines[0]}" "Shift+End on the first line"
xdotool mousemove --window "$window" 517 84 click 1     # Generate
expect_no_selection primary "Generate"

close_and_expect_clean_end
echo "PASS: generated, typed, copied, pasted from here and from another program and by middle click, undone, saved, generated again"
