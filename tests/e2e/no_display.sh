#!/usr/bin/env bash
# Started where there is no display, the program says so in one line and fails; it does not abort.
set -uo pipefail

program=$1
for display in "" ":199"; do
  errors=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" "$program" 2>&1 >/dev/null)
  code=$?
  [ "$code" -eq 1 ] || { echo "FAIL: DISPLAY='$display': exit code $code, not 1"; exit 1; }
  [ "$(printf '%s\n' "$errors" | wc -l)" -eq 1 ] || { echo "FAIL: DISPLAY='$display': not one line:"; echo "$errors"; exit 1; }
  case "$errors" in
    "quillfog: cannot open its window: "*) ;;
    *) echo "FAIL: DISPLAY='$display': $errors"; exit 1 ;;
  esac
done
echo "PASS: one clear line and exit code 1 without a display"
