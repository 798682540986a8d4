#!/usr/bin/env bash
# Started where there is no display, the program says so in one line and fails; it does not abort.
# Where the windowing system fails for another cause, the display is not blamed: Qt's own
# messages, which name the cause, are passed on, and the program fails just as plainly.
set -uo pipefail

program=$1
fail() { echo "FAIL: $*"; exit 1; }

for display in "" ":199"; do
  errors=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$program" 2>&1 >/dev/null)
  code=$?
  [ "$code" -eq 1 ] || fail "DISPLAY='$display': exit code $code, not 1"
  [ "$(printf '%s\n' "$errors" | wc -l)" -eq 1 ] || fail "DISPLAY='$display': not one line: $errors"
  case "$errors" in
    "quillfog: cannot open its window: "*) ;;
    *) fail "DISPLAY='$display': $errors" ;;
  esac
done

errors=$(env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=bogus DISPLAY=:0 "$program" 2>&1 >/dev/null)
code=$?
[ "$code" -eq 1 ] || fail "an unknown platform: exit code $code, not 1"
case "$errors" in
  *"no display"*) fail "an unknown platform is blamed on the display: $errors" ;;
esac
case "$errors" in
  *'platform plugin "bogus"'*) ;;
  *) fail "an unknown platform: Qt's message is not passed on: $errors" ;;
esac
echo "PASS: one clear line and exit code 1 without a display; Qt's own reason otherwise"
