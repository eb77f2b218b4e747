#!/usr/bin/env bash
# The CPU the webcam track costs: the same screen recording (the synthetic picture, real FFmpeg,
# no sound) of SECONDS (30 by default) with and without the synthetic camera's 1280x720 MJPEG
# track, each run's CPU time (the program and the FFmpeg children it waits for) from
# /usr/bin/time. Prints both, the webcam track's share of one core, and the webcam FFmpeg's
# own reference: ffmpeg encoding the same number of 1280x720 frames from a raw RGB24 file alone.
#
#   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh bash bench/webcam_cpu_bench.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
invoke=build/lumaquill-invoke
work=$(mktemp -d /tmp/lq-webcam-cpu.XXXXXX)
trap 'rm -rf "$work"' EXIT

# One recording; prints the CPU seconds it took.
record() {
  local webcam=$1 out="$work/$2"
  mkdir -p "$out"
  local args="{\"target\":\"screen\",\"fps\":30,\"videoOutputDir\":\"$out\",\"enableMic\":false,\"enableSys\":false"
  if [ "$webcam" = 1 ]; then args="$args,\"enableWebcam\":true,\"webcamDevice\":\"Synthetic Camera\""; fi
  args="$args}"
  printf '%s\n' "{\"invoke\":\"start_recording\",\"args\":$args,\"expect\":\"ok\"}" \
    "{\"wait_recorder\":{\"sent\":30},\"timeout_ms\":30000}" \
    "{\"sleep_ms\":$((seconds * 1000))}" \
    "{\"invoke\":\"stop_recording\"}" >"$work/script-$2"
  LQ_TEST_CONTROL=/nonexistent/lq-bench LQ_FRAME_SOURCE=synthetic:1280x720 LQ_INPUT_HOOKS=fake \
    LQ_CAMERA=synthetic LQ_AUDIO_CAPTURE=fake \
    /usr/bin/time -f "%U %S" -o "$work/time-$2" "$invoke" --script "$work/script-$2" \
    >"$work/out-$2" 2>"$work/err-$2"
  awk '{ printf "%.2f", $1 + $2 }' "$work/time-$2"
}

without=$(record 0 screen)
with=$(record 1 webcam)
webcam_file=$(ls "$work"/webcam/webcam_*.mp4 2>/dev/null | head -1 || true)
frames=0
if [ -n "$webcam_file" ]; then
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
    -of csv=p=0 "$webcam_file")
fi

# The anchor: FFmpeg alone encoding as many 1280x720 RGB24 frames the way the webcam track does.
ref_frames=${frames:-0}
[ "$ref_frames" -gt 0 ] || ref_frames=$((seconds * 25))
ffmpeg -v error -f lavfi -i "testsrc2=size=1280x720:rate=25" -frames:v "$ref_frames" -f rawvideo \
  -pix_fmt rgb24 -y "$work/frames.rgb"
/usr/bin/time -f "%U %S" -o "$work/time-ref" ffmpeg -v error -f rawvideo -pix_fmt rgb24 \
  -s 1280x720 -r 25 -i "$work/frames.rgb" -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
  -y "$work/ref.mp4"
reference=$(awk '{ printf "%.2f", $1 + $2 }' "$work/time-ref")

echo "webcam CPU: ${seconds} s recordings of the synthetic 1280x720 screen, real FFmpeg, no sound"
echo "  without the webcam: ${without} s CPU"
echo "  with the webcam:    ${with} s CPU (webcam file: ${frames} frames)"
awk -v a="$without" -v b="$with" -v s="$seconds" -v r="$reference" 'BEGIN {
  track = b - a
  printf "  the webcam track:   %.2f s CPU, %.1f%% of one core over the recording\n", track, 100 * track / s
  printf "  anchor: ffmpeg alone encoding the same frames from raw RGB24: %.2f s CPU (track / anchor %.2fx)\n", r, (r > 0 ? track / r : 0)
}'
