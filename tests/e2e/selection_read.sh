#!/usr/bin/env bash
# The built program in a real X server with a window manager: 2,000,000 addresses generated and
# selected, then read by another program, xclip, from the primary selection (which Ctrl+A offers,
# after a reader killed halfway) and from the clipboard (after Ctrl+C, as UTF-8 and as Latin-1),
# while the window manager's pings go on. Each read must give the saved page's lines with LF line
# ends, byte for byte, and every ping an answer. How long each read took and the longest a ping
# waited are printed, not checked: that is for the benchmarks. Run inside scripts/with-xvfb, with
# the program's path as the argument.
set -euo pipefail

program=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/x11-session.sh
source "$here/x11-session.sh"

start_window_manager
start_program "$program"

generate 2000000
save_to_file
lines=$(wc -l < email.htm)
[ "$lines" -eq 2000000 ] || fail "email.htm has $lines lines, not 2000000"
sed 's/<br>\r$//' email.htm > "$work/expected.txt"

# Reads a selection as another program would, with the window pinged all along; the first argument
# names the selection, the second what was done to offer it, a third the target asked for where it
# is not xclip's own, UTF8_STRING.
read_while_pinged() {
  local which=$1 what=$2 target=${3:-UTF8_STRING} start end
  rm -f "$work/stop"
  "$here/ping_window.py" "$window" "$work/stop" > "$work/pings" &
  local pinger=$!
  pids+=("$pinger")
  sleep 0.3
  start=$(date +%s%N)
  xclip -o -selection "$which" -t "$target" > "$work/read.txt" || fail "xclip could not read the $which selection as $target"
  end=$(date +%s%N)
  sleep 0.3
  touch "$work/stop"
  wait "$pinger" || fail "the window did not answer the window manager's pings during the read"
  cmp -s "$work/read.txt" "$work/expected.txt" || {
    cmp "$work/read.txt" "$work/expected.txt" | head -3 >&2 || true
    fail "the $which selection after $what as $target differs from the page's lines"
  }
  echo "the $which selection as $target, 2,000,000 lines after $what: read in $(( (end - start) / 1000000 )) ms; $(cat "$work/pings")"
}

# Starts reading a selection and kills the reader once it holds part of the text, in the middle of
# the transfer: that must leave nothing behind that would stop the next read.
kill_reader_halfway() {
  local which=$1 reader rss=0
  xclip -o -selection "$which" > /dev/null &
  reader=$!
  for _ in $(seq 500); do
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$reader/status" 2>/dev/null || echo 0)
    [ "${rss:-0}" -gt 20000 ] && break
    kill -0 "$reader" 2>/dev/null || break
    sleep 0.005
  done
  kill -KILL "$reader" 2>/dev/null || true
  wait "$reader" 2>/dev/null || true
}

# Each read starts once the window has answered a ping after the keys, and so has taken them and
# offered the selection: a busy sanitizer build may take longer than any fixed wait.
xdotool mousemove --window "$window" 200 245 click 1    # into the text area
xdotool key --clearmodifiers ctrl+a
wait_until_answering "Ctrl+A"
kill_reader_halfway primary
read_while_pinged primary "Ctrl+A"
xdotool key --clearmodifiers ctrl+c
wait_until_answering "Ctrl+C"
read_while_pinged clipboard "Ctrl+C"
read_while_pinged clipboard "Ctrl+C" STRING   # Latin-1: the same bytes for the page's ASCII

close_and_expect_clean_end
echo "PASS: 2,000,000 selected lines read by another program while the window answered pings"
