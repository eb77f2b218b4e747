#!/usr/bin/env bash
# Runs a command with an X display and a D-Bus session: the current ones when they exist,
# otherwise a private Xvfb (with Composite) and a private session bus that end with it.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and writes its number once it accepts clients, so two
  # runs started together never share one.
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${LQ_SCREEN:-1920x1080x24}" +extension Composite -nolisten tcp \
    3>"$display_file" >/tmp/lumaquill-xvfb-$$.log 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
  for _ in $(seq 1 400); do
    [ -s "$display_file" ] && break
    kill -0 $xvfb_pid 2>/dev/null || { echo "Xvfb did not start: see /tmp/lumaquill-xvfb-$$.log" >&2; exit 1; }
    sleep 0.05
  done
  [ -s "$display_file" ] || { echo "Xvfb gave no display within 20 s" >&2; exit 1; }
  display=":$(head -n1 "$display_file")"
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
