#!/usr/bin/env bash
# The built program in a real X server with a window manager, driven as a person would: type a
# count, click Generate, click Save To File, close the "Save ok" box, close the window with
# Alt+F4. Then the page must hold the addresses, and the program must have ended with code 0.
# On the way: the window, frame and all, is centred on the screen, and its window class is the one
# the desktop entry names. Run inside scripts/with-xvfb, with the program's path as the argument.
set -euo pipefail

program=$1
entry="$(cd "$(dirname "$0")/../.." && pwd)/packaging/org.quillfog.Quillfog.desktop"
# shellcheck source=tests/e2e/x11-session.sh
source "$(cd "$(dirname "$0")" && pwd)/x11-session.sh"

start_window_manager
# The program takes no options, and Qt's own are not given to Qt: were they, the window would open
# on no screen, under another title, laid out right to left.
start_program "$program" -platform offscreen -qwindowtitle Impostor -reverse

# Centred with its frame: the client area's place on the screen, widened by the frame's extents.
# The window manager frames the window after it is shown; the program centres it again then.
centred="" dx="?" dy="?"
for _ in $(seq 50); do
  read -r left right top bottom <<<"$(xprop -id "$window" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ',')" || true
  info=$(xwininfo -id "$window")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  width=$(sed -n 's/.*Width: *//p' <<<"$info")
  height=$(sed -n 's/.*Height: *//p' <<<"$info")
  read -r screen_width screen_height <<<"$(xdotool getdisplaygeometry)"
  if [ -n "${bottom:-}" ] && [ $(( top + bottom )) -gt 0 ]; then
    # Twice the frame's centre against the screen's size: within a pixel either way.
    dx=$(( 2 * (x - left) + width + left + right - screen_width ))
    dy=$(( 2 * (y - top) + height + top + bottom - screen_height ))
    [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ] && { centred=yes; break; }
  fi
  sleep 0.1
done
[ -n "$centred" ] || fail "the frame is not centred: ${dx}, ${dy} (twice its centre's offset, in pixels)"

# The window is shown under the desktop entry: its class is the entry's StartupWMClass.
wm_class=$(grep '^StartupWMClass=' "$entry" | cut -d= -f2-)
[ -n "$wm_class" ] || fail "the desktop entry names no StartupWMClass"
xprop -id "$window" WM_CLASS | grep -q ", \"$wm_class\"\$" ||
  fail "the window's class is not \"$wm_class\": $(xprop -id "$window" WM_CLASS)"

generate 100
save_to_file

[ -f email.htm ] || fail "no email.htm in the current folder"
lines=$(wc -l < email.htm)
[ "$lines" -eq 100 ] || fail "email.htm has $lines lines, not 100"
bad=$(LC_ALL=C grep -c -v -E $'^[a-y]{1,29}@[a-y]{1,19}(\\.com|\\.net|\\.org|\\.ac\\.ir|\\.ir|\\.co\\.ir|\\.info|\\.ws)<br>\r$' email.htm || true)
[ "$bad" -eq 0 ] || fail "$bad lines of email.htm are not an address with its mark and CR LF"

close_and_expect_clean_end
echo "PASS: 100 addresses generated, saved, and the window closed"
