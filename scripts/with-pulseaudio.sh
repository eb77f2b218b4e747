#!/usr/bin/env bash
# Runs a command with a PulseAudio server that has the test devices: the null sink "lq_out" as
# the default sink (its monitor "lq_out.monitor" is the loopback) and "lq_mic", a source fed by
# the null sink "lq_micfeed", as the default source. The server is started here and stopped
# after.
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: with-pulseaudio.sh COMMAND [ARGS...]" >&2
  exit 2
fi

has() { pactl list short "$1" 2>/dev/null | cut -f2 | grep -qx "$2"; }

# A server of its own, in a private runtime folder: runs side by side never share (or stop)
# each other's server, and one already running for the desktop is left alone.
runtime=$(mktemp -d /tmp/lumaquill-pulse.XXXXXX)
export PULSE_RUNTIME_PATH="$runtime" PULSE_STATE_PATH="$runtime/state"
unset PULSE_SERVER
# -n: no default script, so only the modules below are loaded (no real sound card).
pulseaudio -D -n --exit-idle-time=-1 --log-target=stderr \
  -L module-native-protocol-unix 2>"$runtime/pulseaudio.log"
for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl info >/dev/null || {
  echo "with-pulseaudio: the server did not start" >&2
  cat "$runtime/pulseaudio.log" >&2
  exit 1
}
stop() {
  pulseaudio -k 2>/dev/null || true
  rm -rf "$runtime"
}
trap stop EXIT

if ! has sinks lq_out; then
  pactl load-module module-null-sink sink_name=lq_out >/dev/null
  pactl set-default-sink lq_out
fi
if ! has sources lq_mic; then
  has sinks lq_micfeed || pactl load-module module-null-sink sink_name=lq_micfeed >/dev/null
  # Named like a real device: an internal name to record from, a description to show.
  pactl load-module module-remap-source master=lq_micfeed.monitor source_name=lq_mic \
    "source_properties='device.description=\"Test Microphone\"'" >/dev/null
  pactl set-default-source lq_mic
fi

# Tells the tests that the devices above exist, so that not seeing them is a failure.
export LQ_PULSE_TEST_DEVICES=1
status=0
"$@" || status=$?
exit "$status"
