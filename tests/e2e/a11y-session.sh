# shellcheck shell=bash
# A session of its own for an end-to-end script that meets screen readers: its runtime folder,
# D-Bus session bus, accessibility bus (AT-SPI) and registry. Sourced after x11-session.sh, whose
# scratch folder, process list and fail it uses.

# Starts the session's buses and the registry; sets a11y_bus to the accessibility bus's address.
start_accessibility_bus() {
  export HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
  mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
  local session_bus
  read -r DBUS_SESSION_BUS_ADDRESS session_bus < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
  export DBUS_SESSION_BUS_ADDRESS
  pids+=("$session_bus")
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
  pids+=($!)
  a11y_bus=""
  for _ in $(seq 100); do
    a11y_bus=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' ' || true)
    [ -n "$a11y_bus" ] && break
    sleep 0.1
  done
  [ -n "$a11y_bus" ] || fail "the accessibility bus did not start: $(cat "$work/bus.log")"
  /usr/libexec/at-spi2-registryd >"$work/registry.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    dbus-send --bus="$a11y_bus" --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
      string:org.a11y.atspi.Registry 2>/dev/null | grep -q 'boolean true' && return 0
    sleep 0.1
  done
  fail "the accessibility registry did not start: $(cat "$work/registry.log")"
}
