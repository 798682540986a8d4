#!/usr/bin/env bash
# The built program in a real X server with a window manager, its text area edited as a person
# would with xdotool: generate five addresses, type at the start, select a line by keys, copy it
# through the real clipboard and paste it at the end, type and undo, paste text from another
# program, paste the primary selection with a middle click, save. The clipboard and the page are
# read with xclip and compared byte for byte with what the edits must give.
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

# Client coordinates of the controls, as laid out.
xdotool mousemove --window "$window" 516 58 click 1     # the count field
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 20 "5"
xdotool mousemove --window "$window" 517 84 click 1     # Generate
sleep 0.5

# The generated list, read back through the real clipboard.
xdotool mousemove --window "$window" 200 245 click 1    # into the text area, below its lines
xdotool key --clearmodifiers ctrl+a ctrl+c
generated=""
for _ in $(seq 50); do
  generated=$(xclip -o -selection clipboard 2>/dev/null || true)
  [ "$(printf '%s\n' "$generated" | wc -l)" -eq 5 ] && break
  sleep 0.1
done
mapfile -t lines < <(printf '%s\n' "$generated")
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

# Pasted on the empty line after the last address; a typed line after it undone in one step.
xdotool key --clearmodifiers ctrl+End ctrl+v
xdotool key --clearmodifiers Return
xdotool type --delay 20 "oops"
xdotool key --clearmodifiers ctrl+z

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
expected_text=$(printf '%s\n' "${expected_lines[@]}")
xdotool key --clearmodifiers ctrl+a ctrl+c
expect_selection clipboard "$expected_text" "the edited text"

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
echo "PASS: generated, typed, copied, pasted from here and from another program and by middle click, undone, saved"
