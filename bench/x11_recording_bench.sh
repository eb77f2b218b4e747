#!/usr/bin/env bash
# Screen recording of a 1920x1080 screen that changes every frame, at 60 fps: Lumaquill's
# capture, pipe and libx264 beside `ffmpeg -f x11grab` into libx264 at the same preset and the
# same kind of file, in the same run. Prints the CPU seconds of each process tree, frames
# written and frames the recording counted as dropped.
#   bash scripts/with-display.sh bash bench/x11_recording_bench.sh [seconds=30] [fps=60]
set -euo pipefail
seconds=${1:-30}
fps=${2:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
invoke=${LQ_INVOKE:-$here/build/lumaquill-invoke}
out=$(mktemp -d /tmp/lq-x11-bench.XXXXXX)
trap 'kill $animator 2>/dev/null || true; rm -rf "$out"' EXIT

coproc ANIM { python3 "$here/bench/x_animate.py" "$fps"; }
animator=$ANIM_PID
read -r _ <&"${ANIM[0]}"  # "ready"

frames() {
  ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames \
    -of csv=p=0 "$1"
}
cpu() { awk '{print $1 + $2}' "$1"; }

# Lumaquill: the tool's own CPU plus FFmpeg's (its child, reaped by it).
printf '%s\n' \
  "{\"invoke\":\"start_recording\",\"args\":{\"target\":\"screen\",\"id\":\"0\",\"fps\":$fps,\"enableSys\":false,\"enableMic\":false,\"captureCursor\":false,\"videoOutputDir\":\"$out\"},\"expect\":\"ok\"}" \
  "{\"sleep_ms\":$((seconds * 1000))}" \
  '{"invoke":"stop_recording"}' > "$out/script.jsonl"
LQ_TEST_CONTROL=/nonexistent/lq-bench LQ_INPUT_HOOKS=fake /usr/bin/time -f '%U %S' -o "$out/ours.time" \
  "$invoke" --script "$out/script.jsonl" --timeout-ms $(((seconds + 60) * 1000)) > "$out/ours.jsonl" 2> "$out/ours.err"
ours=$(ls "$out"/recording_*.mp4)
dropped=$(grep -o '"droppedFrames":[0-9]*' "$out/ours.jsonl" | head -1 | cut -d: -f2)

# FFmpeg alone.
/usr/bin/time -f '%U %S' -o "$out/theirs.time" \
  ffmpeg -v error -nostdin -f x11grab -framerate "$fps" -video_size 1920x1080 -i "$DISPLAY" \
  -t "$seconds" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g $((fps * 2)) \
  -movflags +frag_keyframe+empty_moov+default_base_moof -flush_packets 1 -y "$out/x11grab.mp4" \
  2> "$out/theirs.err"

a=$(cpu "$out/ours.time"); b=$(cpu "$out/theirs.time")
fa=$(frames "$ours"); fb=$(frames "$out/x11grab.mp4")
printf '%-28s %10s %10s %10s\n' "" "CPU s" "frames" "dropped"
printf '%-28s %10.1f %10s %10s\n' "Lumaquill" "$a" "$fa" "${dropped:-?}"
printf '%-28s %10.1f %10s %10s\n' "ffmpeg -f x11grab" "$b" "$fb" "$((seconds * fps - fb))"
awk -v a="$a" -v b="$b" 'BEGIN { printf "CPU ratio (Lumaquill / x11grab): %.2f\n", a / b }'
