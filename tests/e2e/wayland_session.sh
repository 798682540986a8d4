#!/usr/bin/env bash
# The built program on a Wayland compositor: a headless weston of its own (software rendering, its
# own runtime folder and socket), the program on Qt's Wayland platform with the protocol traced.
# From the trace: it makes its toplevel with the desktop entry's id as app id and the window's
# caption as title, and it says nothing else on its error stream.
set -euo pipefail

program=$1
app_id=org.quillfog.Quillfog
caption='Quillfog ( anti Robot mail Finder )'

runtime=$(mktemp -d)
chmod 0700 "$runtime"
socket=quillfog-test-$$
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
# Says what went wrong, with the compositor's log and the program's error stream, which often say why.
fail() {
  echo "FAIL: $*" >&2
  for log in weston.log stderr; do
    if [ -s "$runtime/$log" ]; then
      echo "--- $log:" >&2
      tail -n 60 "$runtime/$log" >&2
    fi
  done
  exit 1
}

# The waits allow for a machine busy with other builds and for the slower programs of the
# sanitizer build: each checks every tenth of a second, for at most a minute.
wait_until() {
  local what=$1
  shift
  for _ in $(seq 600); do
    "$@" && return 0
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null || fail "ended before $what"
    done
    sleep 0.1
  done
  fail "no $what within a minute"
}

env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" \
  weston --backend=headless-backend.so --use-pixman --no-config --idle-time=0 --socket="$socket" \
  --log="$runtime/weston.log" &
pids+=($!)
# Weston adds its socket once its shell is loaded: a client that connects then finds it ready.
wait_until "compositor's socket" test -S "$runtime/$socket"

env -u DISPLAY -u QT_QPA_PLATFORMTHEME XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
  QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1 "$program" >/dev/null 2>"$runtime/stderr" &
pids+=($!)
shown() { grep -q -- '-> wl_surface@[0-9]*\.attach(wl_buffer@' "$runtime/stderr"; }
wait_until "window on the screen" shown

toplevel=$(sed -n 's/.*-> xdg_surface@[0-9]*\.get_toplevel(new id xdg_toplevel@\([0-9]*\)).*/\1/p' \
  "$runtime/stderr" | head -n1)
[ -n "$toplevel" ] || fail "no xdg_toplevel made"
grep -qF -- "-> xdg_toplevel@$toplevel.set_app_id(\"$app_id\")" "$runtime/stderr" ||
  fail "the toplevel's app id is not $app_id"
grep -qF -- "-> xdg_toplevel@$toplevel.set_title(\"$caption\")" "$runtime/stderr" ||
  fail "the toplevel's title is not the window's caption"

kill "${pids[1]}"
wait "${pids[1]}" 2>/dev/null || true
# Every line of the protocol trace begins with its time stamp: "[12345.678] ".
if grep -qvE '^\[ *[0-9]+\.[0-9]+\] ' "$runtime/stderr"; then
  echo "The program's error stream holds more than the protocol trace:" >&2
  grep -vE '^\[ *[0-9]+\.[0-9]+\] ' "$runtime/stderr" >&2
  exit 1
fi
echo "PASS: the window on Wayland as $app_id, titled with its caption, and nothing else on the error stream"
