#!/usr/bin/env bash
# Started where no window can open, the program says in one line which windowing systems it
# tried and what each lacks, and fails; it does not abort. Where the windowing system fails for
# another cause, no display is blamed: Qt's own messages, which name the cause, are passed on,
# none with a bare ": " where it has no category, and the program fails just as plainly.
set -uo pipefail

program=$1
fail() { echo "FAIL: $*"; exit 1; }

# A runtime folder of our own with no compositor's socket in it, and none of the session's
# settings that choose a windowing system.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
chmod 0700 "$runtime"
start() {
  env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE -u XDG_CURRENT_DESKTOP \
    -u XDG_SESSION_DESKTOP -u DISPLAY XDG_RUNTIME_DIR="$runtime" "$@" "$program" 2>&1 >/dev/null
}

line="quillfog: cannot open its window:"
cases=(
  "DISPLAY=|$line no X display is set (DISPLAY is empty)"
  "DISPLAY=:199|$line no X display could be opened at DISPLAY=:199"
  "QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=quillfog-none|$line no Wayland compositor at WAYLAND_DISPLAY=quillfog-none"
  "XDG_SESSION_TYPE=wayland DISPLAY=|$line no Wayland compositor at wayland-0 (WAYLAND_DISPLAY is not set), and no X display is set (DISPLAY is empty)"
)
for c in "${cases[@]}"; do
  settings=${c%%|*}
  expected=${c#*|}
  # shellcheck disable=SC2086 # the settings are words for env
  errors=$(start $settings)
  code=$?
  [ "$code" -eq 1 ] || fail "$settings: exit code $code, not 1"
  [ "$errors" = "$expected" ] || fail "$settings: '$errors', not '$expected'"
done

errors=$(start QT_QPA_PLATFORM=bogus DISPLAY=:0)
code=$?
[ "$code" -eq 1 ] || fail "an unknown platform: exit code $code, not 1"
case "$errors" in
  *"no X display"* | *"no Wayland"*) fail "an unknown platform is blamed on the display: $errors" ;;
esac
case "$errors" in
  *'platform plugin "bogus"'*) ;;
  *) fail "an unknown platform: Qt's message is not passed on: $errors" ;;
esac

# Wayland's failure is a message without a category, passed on here beside the unknown one's.
errors=$(start "QT_QPA_PLATFORM=wayland;bogus" WAYLAND_DISPLAY=quillfog-none)
code=$?
[ "$code" -eq 1 ] || fail "Wayland, then an unknown platform: exit code $code, not 1"
case "$errors" in
  *"Failed to create wl_display"*) ;;
  *) fail "Wayland, then an unknown platform: Qt's message is not passed on: $errors" ;;
esac
if printf '%s\n' "$errors" | grep -q '^: '; then
  fail "a message without a category is passed on with an empty one: $errors"
fi
echo "PASS: one line that names what is missing, and exit code 1, without a display; Qt's own reason otherwise"
