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

# Starts speech-dispatcher with an output module that writes each utterance, as one line, to
# $work/speech instead of a sound card, and Orca on the session's buses; returns once Orca has
# said it is on. Orca refuses to start while another Orca of the same user runs anywhere on the
# machine (it looks for processes of that name), so the scripts that run it take turns through a
# lock held until the script ends; the daemons it starts do not inherit the lock. Orca's settings,
# in a folder of their own, echo no characters or words and of the keys only the modifiers, so
# that a script can tell when Orca has seen a modifier go down (see hold_ctrl).
start_orca() {
  local lock other
  lock="${TMPDIR:-/tmp}/quillfog-orca-$(id -u).lock"
  exec 9>"$lock"
  flock -w 240 9 || fail "another test has held $lock for 4 minutes"
  other=$(pgrep -u "$(id -u)" -x orca || true)
  [ -z "$other" ] || fail "another Orca of this user runs (pid $other), not one of these tests, and Orca will not start beside it"
  mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher/modules" "$work/speechd" "$work/orca"
  cat >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf" <<CONF
AudioOutputMethod "alsa"
AudioALSADevice "null"
AddModule "textlog" "sd_generic" "textlog.conf"
DefaultModule textlog
CONF
  # No delimiters: the module would otherwise speak a message in parts, one command each, and an
  # interruption between them would drop the rest.
  cat >"$XDG_CONFIG_HOME/speech-dispatcher/modules/textlog.conf" <<CONF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >> $work/speech"
GenericMaxChunkLength 100000
GenericDelimiters ""
AddVoice "en" "MALE1" "en"
GenericLanguage "en" "en" "utf-8"
CONF
  speech-dispatcher -s -t 0 -L "$work/speechd" 9>&- >"$work/speechd.err" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ] && break
    sleep 0.1
  done
  [ -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock" ] || fail "speech-dispatcher did not start: $(cat "$work/speechd.err")"
  local echo='"enableKeyEcho": true, "enableModifierKeys": true, "enableAlphabeticKeys": false,
    "enableNumericKeys": false, "enablePunctuationKeys": false, "enableSpace": false, "enableFunctionKeys": false,
    "enableActionKeys": false, "enableNavigationKeys": false, "enableDiacriticalKeys": false,
    "presentLockingKeys": false, "enableEchoByCharacter": false, "enableEchoByWord": false,
    "enableEchoBySentence": false, "enableSound": false, "enableBraille": false, "enableTutorialMessages": false'
  cat >"$work/orca/user-settings.conf" <<CONF
{"general": {$echo},
 "profiles": {"default": {"profile": ["Default", "default"], $echo}},
 "pronunciations": {}, "keybindings": {}}
CONF
  orca -d braille -u "$work/orca" 9>&- >"$work/orca.log" 2>&1 &
  orca=$!
  pids+=("$orca")
  trap 'stop_orca; cleanup' EXIT
  heard=0
  expect_speech "Orca's start" "Screen reader on."
}

# Waits until Orca has said the line given (spaces at its end aside), since the last mark_speech;
# fails, with what it said instead, if it does not within 30 s.
expect_speech() {
  local what=$1 line=$2
  for _ in $(seq 300); do
    tail -n +$((heard + 1)) "$work/speech" 2>/dev/null | sed 's/ *$//' | grep -qxF "$line" && return 0
    kill -0 "$orca" 2>/dev/null || fail "$what: Orca ended: $(tail -5 "$work/orca.log")"
    sleep 0.1
  done
  fail "$what: Orca did not say '$line' but: $(tail -n +$((heard + 1)) "$work/speech" 2>/dev/null | paste -sd'|')"
}

# The same for a line that matches the extended regular expression given, whole.
expect_speech_like() {
  local what=$1 pattern=$2
  for _ in $(seq 300); do
    tail -n +$((heard + 1)) "$work/speech" 2>/dev/null | sed 's/ *$//' | grep -qxE "$pattern" && return 0
    kill -0 "$orca" 2>/dev/null || fail "$what: Orca ended: $(tail -5 "$work/orca.log")"
    sleep 0.1
  done
  fail "$what: Orca said nothing like '$pattern' but: $(tail -n +$((heard + 1)) "$work/speech" 2>/dev/null | paste -sd'|')"
}

# Holds Ctrl down and waits until Orca has said so. Qt hands a key to the program once Orca has
# vetted it, or after 100 ms; on a busy machine Orca may still be busy with the Ctrl when the key
# after it times out, and then learns of the caret move before the key that made it, and takes a
# word move for a move by a character. Orca also tells a word move or an undo by whether Ctrl is
# down at the last key event it has seen, so Ctrl stays down until Orca has spoken.
hold_ctrl() {
  mark_speech
  xdotool keydown ctrl
  expect_speech "Ctrl pressed" "left control"
}

# Marks what Orca has said so far, so that the next expect_speech hears only what follows.
mark_speech() {
  heard=$(wc -l <"$work/speech")
}

# Ends Orca and reaps it, so that the next test's Orca may start: Orca counts every process of its
# name, an unreaped one too. Killed, not asked: Orca acts on a signal only at its next
# accessibility event.
stop_orca() {
  kill -KILL "$orca" 2>/dev/null || true
  wait "$orca" 2>/dev/null || true
}

# Waits until the registry no longer hands keys to a listener such as Orca; fails otherwise. Qt
# sends each key to the listeners to vet and keeps it until they answer: a key still held when
# the program ends is never freed, which the sanitizer build reports as a leak.
expect_no_key_listeners() {
  local listeners=""
  for _ in $(seq 100); do
    listeners=$(dbus-send --bus="$a11y_bus" --print-reply --dest=org.a11y.atspi.Registry \
      /org/a11y/atspi/registry/deviceeventcontroller org.a11y.atspi.DeviceEventController.GetKeystrokeListeners 2>&1)
    grep -q 'struct' <<<"$listeners" || return 0
    sleep 0.1
  done
  fail "the registry still has key listeners: $listeners"
}
