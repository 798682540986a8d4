#!/usr/bin/env bash
# The built program in a real X server with a window manager, its text area edited with the mouse
# as a person would with xdotool: the first word of the start-up credit line selected by a double
# click, dragged to the first line and dropped there, which moves it; then saved. The page must
# hold the moved text byte for byte.
# Run inside scripts/with-xvfb, with the program's path as the argument.
set -euo pipefail

program=$1
# shellcheck source=tests/e2e/x11-session.sh
source "$(cd "$(dirname "$0")" && pwd)/x11-session.sh"

start_window_manager
start_program "$program"

# The start-up lines, read back through the real clipboard.
startup=$(copy_text_area)
credit=${startup##*$'\n'}
[[ $credit =~ ^([A-Za-z]+)(.*)$ ]] || fail "the credit line '$credit' does not start with a word"
word=${BASH_REMATCH[1]}
rest=${BASH_REMATCH[2]}

# The text area's lines are about 13 pixels high from its top: the credit line is the third.
xdotool mousemove --window "$window" 20 36 click --repeat 2 --delay 80 1
expect_selection primary "$word" "the double click"
sleep 1   # so that the next press is not taken for a third click
xdotool mousemove --window "$window" 20 36 mousedown 1
sleep 0.2
for y in 34 30 26 20 14 10 8; do
  xdotool mousemove --window "$window" 30 "$y"
  sleep 0.05
done
sleep 0.2
xdotool mouseup 1

expected_lines=("$word" "" "$rest")
expect_text_area "the text after the drop" "${expected_lines[@]}"

save_to_file
expect_page "${expected_lines[@]}"

close_and_expect_clean_end
echo "PASS: a word dragged within the text area moved, and saved"
