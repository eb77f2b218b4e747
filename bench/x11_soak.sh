#!/usr/bin/env bash
# A long screen recording at 1280x720, 30 fps, of a screen that changes every frame: resident
# memory of the recording process sampled every minute, and the frames dropped, at the end.
#   LQ_SCREEN=1280x720x24 bash scripts/with-display.sh bash bench/x11_soak.sh [minutes=60]
set -euo pipefail
minutes=${1:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
invoke=${LQ_INVOKE:-$here/build/lumaquill-invoke}
# LQ_SOAK_OUT keeps the recording and the samples (they are printed as they come there).
out=${LQ_SOAK_OUT:-$(mktemp -d /tmp/lq-x11-soak.XXXXXX)}
mkdir -p "$out"
trap 'kill $animator 2>/dev/null || true; [ -n "${LQ_SOAK_OUT:-}" ] || rm -rf "$out"' EXIT

coproc ANIM { python3 "$here/bench/x_animate.py" 30; }
animator=$ANIM_PID
read -r _ <&"${ANIM[0]}"

{
  echo "{\"invoke\":\"start_recording\",\"args\":{\"target\":\"screen\",\"id\":\"0\",\"fps\":30,\"enableSys\":false,\"enableMic\":false,\"videoOutputDir\":\"$out\"},\"expect\":\"ok\"}"
  for m in $(seq 0 "$minutes"); do
    echo "{\"memory\":\"minute $m\"}"
    [ "$m" -lt "$minutes" ] && echo '{"sleep_ms":60000}'
  done
  echo '{"invoke":"stop_recording"}'
} > "$out/script.jsonl"
LQ_TEST_CONTROL=/nonexistent/lq-soak LQ_INPUT_HOOKS=fake \
  "$invoke" --script "$out/script.jsonl" --timeout-ms $(((minutes + 5) * 60000)) > "$out/soak.jsonl" 2> "$out/soak.err"
grep -o '"memory":"[^"]*","rss_kb":[0-9]*' "$out/soak.jsonl" | sed 's/"memory":"\([^"]*\)","rss_kb":\([0-9]*\)/\1: \2 kB/'
grep -o '"droppedFrames":[0-9]*' "$out/soak.jsonl" | head -1
ffprobe -v error -count_packets -select_streams v -show_entries stream=nb_read_packets -of csv=p=0 \
  "$out"/recording_*.mp4 | sed 's/^/frames written: /'
