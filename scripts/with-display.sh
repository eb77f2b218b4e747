#!/usr/bin/env bash
# Runs a command with an X display and a D-Bus session: the current ones when they exist,
# otherwise a private Xvfb (with Composite) and a private session bus that end with it.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 "${LQ_SCREEN:-1920x1080x24}" +extension Composite -nolisten tcp \
    >/tmp/lumaquill-xvfb-${display#:}.log 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.05; done
  export DISPLAY="$display"
  # Nothing reads the accessibility bus of a private display; on the user's own display screen
  # readers need it, so it stays on there.
  export NO_AT_BRIDGE=1
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  dbus-run-session -- "$@"
else
  "$@"
fi
