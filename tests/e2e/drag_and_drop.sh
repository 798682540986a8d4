#!/usr/bin/env bash
# The built program in a real X server with a window manager, its text area edited with the mouse
# as a person would with xdotool: the first word of the start-up credit line selected by a double
# click, dragged to the first line and dropped there, which moves it; then saved. The page must
# hold the moved text byte for byte.
# Run inside scripts/with-xvfb, with the program's path as the argument.
set -euo pipefail

program=$1
unset QT_QPA_PLATFORM
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Waits until a visible window's name matches; prints its id.
wait_for_window() {
  local pattern=$1 id=""
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits until a selection ("clipboard" or "primary") holds the expected text; fails otherwise.
expect_selection() {
  local which=$1 expected=$2 what=$3 got=""
  for _ in $(seq 50); do
    got=$(xclip -o -selection "$which" 2>/dev/null || true)
    [ "$got" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "$what: the $which selection holds '$got', not '$expected'"
}

openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xdotool search --class openbox >/dev/null 2>&1 && break
  sleep 0.1
done
xdotool search --class openbox >/dev/null 2>&1 || fail "the window manager did not start"

cd "$work"
"$program" 2>"$work/stderr" &
app=$!
pids+=("$app")

window=$(wait_for_window '^Quillfog \( anti Robot mail Finder \)$') || fail "the main window did not appear"
xdotool windowactivate --sync "$window"

# The start-up lines, read back through the real clipboard.
xdotool mousemove --window "$window" 200 245 click 1    # into the text area, below its lines
xdotool key --clearmodifiers ctrl+a ctrl+c
startup=""
for _ in $(seq 50); do
  startup=$(xclip -o -selection clipboard 2>/dev/null || true)
  [ -n "$startup" ] && break
  sleep 0.1
done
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
expected_text=$(printf '%s\n' "${expected_lines[@]}")
xdotool key --clearmodifiers ctrl+a ctrl+c
expect_selection clipboard "$expected_text" "the text after the drop"

xdotool mousemove --window "$window" 525 188 click 1    # Save To File
box=$(wait_for_window '^quillfog$') || fail "no \"Save ok\" box"
xdotool windowactivate --sync "$box"
xdotool key Return
for _ in $(seq 50); do
  xdotool search --onlyvisible --name '^quillfog$' >/dev/null 2>&1 || break
  sleep 0.1
done

[ -f email.htm ] || fail "no email.htm in the current folder"
printf '%s<br>\r\n' "${expected_lines[@]}" > "$work/expected.htm"
cmp email.htm "$work/expected.htm" || {
  diff <(od -c "$work/expected.htm") <(od -c email.htm) | head -20 >&2
  fail "email.htm differs from the edited text"
}

xdotool windowactivate --sync "$window"
xdotool key alt+F4
for _ in $(seq 50); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end when its window was closed"
wait "$app" && code=0 || code=$?
[ "$code" -eq 0 ] || fail "the program ended with code $code"
echo "PASS: a word dragged within the text area moved, and saved"
