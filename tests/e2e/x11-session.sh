# shellcheck shell=bash
# What the end-to-end scripts that drive the built program in a real X server share: a scratch
# folder and the processes they start, cleaned up however the script ends; the window manager; the
# program started in the scratch folder and closed as a person would; and the steps on its window
# that more than one script takes. Sourced by such a script, after `set -euo pipefail`; the script
# runs inside scripts/with-xvfb.

# Qt is to use the X server, as on a desktop, not a platform the calling environment may name.
unset QT_QPA_PLATFORM
work=$(mktemp -d)
pids=()
# Every process started in the background is stopped, so that none outlives the X server; the
# scratch folder, with the page saved in it, goes too.
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# Says what went wrong, and passes on what the program wrote to its error stream, if anything: the
# program's own account is often the one that says why.
fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/stderr" ]; then
    echo "The program's error stream:" >&2
    cat "$work/stderr" >&2
  fi
  exit 1
}

main_window_name='^Quillfog \( anti Robot mail Finder \)$'
box_name='^quillfog$'

# Waits until a visible window's name matches, 30 seconds unless told; prints its id. The waits in
# this file allow for a machine busy with other builds and for the slower programs of the sanitizer
# build.
wait_for_window() {
  local pattern=$1 seconds=${2:-30} id=""
  for _ in $(seq $((seconds * 10))); do
    id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits until a selection ("clipboard" or "primary") holds the expected text; fails otherwise.
expect_selection() {
  local which=$1 expected=$2 what=$3 got=""
  for _ in $(seq 150); do
    got=$(xclip -o -selection "$which" 2>/dev/null || true)
    [ "$got" = "$expected" ] && return 0
    sleep 0.1
  done
  fail "$what: the $which selection holds '$got', not '$expected'"
}

# Waits until no program owns a selection ("clipboard" or "primary"); fails otherwise.
expect_no_selection() {
  local which=$1 what=$2
  for _ in $(seq 150); do
    xclip -o -selection "$which" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  fail "$what: the $which selection is still owned, holding '$(xclip -o -selection "$which" 2>/dev/null)'"
}

# Starts openbox and returns once it is ready, which is once its check window exists: a window
# shown before that would be left unframed and unfocused. Its messages are kept to say why, should
# it not start.
start_window_manager() {
  xdpyinfo >/dev/null 2>&1 || fail "the X server on $DISPLAY does not answer"
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 300); do
    xdotool search --class openbox >/dev/null 2>&1 && break
    sleep 0.1
  done
  xdotool search --class openbox >/dev/null 2>&1 ||
    fail "the window manager did not start; it said: $(cat "$work/openbox.log")"
}

# Starts the program at the path given, with the arguments after it, in the scratch folder, where it
# saves its page; returns once its main window is shown and active. Sets app to its pid and window
# to that window.
start_program() {
  local program=$1
  shift
  cd "$work" || fail "cannot enter the scratch folder $work"
  "$program" "$@" 2>"$work/stderr" &
  app=$!
  pids+=("$app")
  window=$(wait_for_window "$main_window_name") || fail "the main window did not appear"
  xdotool windowactivate --sync "$window"
}

# The steps below click the controls at their client coordinates, as laid out.

# Returns once the window answers the window manager's ping again, which it does once the command
# it runs has ended: a Generate of millions in the sanitizer build takes minutes. Fails if it does
# not within ten.
wait_until_answering() {
  "$(dirname "${BASH_SOURCE[0]}")/ping_window.py" --answered "$window" 600 ||
    fail "the window did not answer after $1"
}

# Types a count into the count field and clicks Generate; returns once the list is made.
generate() {
  xdotool mousemove --window "$window" 516 58 click 1     # the count field
  xdotool key --clearmodifiers ctrl+a BackSpace
  xdotool type --delay 20 "$1"
  xdotool mousemove --window "$window" 517 84 click 1     # Generate
  sleep 0.2
  wait_until_answering "Generate"
}

# Prints the text area's lines, read back through the real clipboard.
copy_text_area() {
  local text=""
  xdotool mousemove --window "$window" 200 245 click 1    # into the text area, below its lines
  xdotool key --clearmodifiers ctrl+a ctrl+c
  for _ in $(seq 150); do
    text=$(xclip -o -selection clipboard 2>/dev/null || true)
    [ -n "$text" ] && break
    sleep 0.1
  done
  printf '%s\n' "$text"
}

# Fails unless the text area, which has the focus, holds exactly the lines given, read back through
# the real clipboard; the first argument says after what.
expect_text_area() {
  local what=$1
  shift
  xdotool key --clearmodifiers ctrl+a ctrl+c
  expect_selection clipboard "$(printf '%s\n' "$@")" "$what"
}

# Clicks Save To File and closes the "Save ok" box with Return; fails if the box does not show or
# does not close.
save_to_file() {
  local box
  xdotool mousemove --window "$window" 525 188 click 1    # Save To File
  # The box comes once the page is written: millions of lines take a while in the sanitizer build.
  box=$(wait_for_window "$box_name" 600) || fail "no \"Save ok\" box"
  xdotool windowactivate --sync "$box"
  xdotool key Return
  for _ in $(seq 150); do
    xdotool search --onlyvisible --name "$box_name" >/dev/null 2>&1 || break
    sleep 0.1
  done
  xdotool search --onlyvisible --name "$box_name" >/dev/null 2>&1 && fail "the box did not close"
  return 0
}

# Fails unless the saved page holds exactly the lines given, each ended by its mark and CR LF;
# shows where the bytes differ.
expect_page() {
  [ -f email.htm ] || fail "no email.htm in the current folder"
  printf '%s<br>\r\n' "$@" > "$work/expected.htm"
  cmp email.htm "$work/expected.htm" || {
    diff <(od -c "$work/expected.htm") <(od -c email.htm) | head -20 >&2
    fail "email.htm differs from the edited text"
  }
}

# Closes the main window with Alt+F4; the program must then end, with code 0.
close_and_expect_clean_end() {
  local code
  xdotool windowactivate --sync "$window"
  xdotool key alt+F4
  for _ in $(seq 150); do
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app" 2>/dev/null && fail "the program did not end when its window was closed"
  wait "$app" && code=0 || code=$?
  [ "$code" -eq 0 ] || fail "the program ended with code $code"
}
