#!/usr/bin/env bash
# How long a screen recording's stop takes to answer, beside `ffmpeg -f x11grab` stopped the way
# a user stops it (`q` on its standard input), on a screen whose whole picture changes every
# frame (`bench/x_barcode.py`). Lumaquill records the screen with the test tones as its system
# sound and microphone through `lumaquill-invoke --script`; its stop is timed from the stop
# command to the finished recording's announcement, x11grab's from the `q` to its exit. Each
# line says what the stop dropped and the load before and after the run; Lumaquill's lines are
# followed by where the time went, from its log. With LQ_HOG=1 a busy process per core runs
# through every run. The screen's size is the display's (LQ_SCREEN=3840x2160x24 for 4K):
#   bash scripts/with-display.sh bash bench/recording_stop_bench.sh [seconds=15] [fps=30] [runs=3]
# LQ_INVOKE points at another build's `lumaquill-invoke`, to compare two builds. LQ_WEBCAM=1 adds
# the synthetic camera's webcam track (1280x720 MJPEG at 25 fps) to Lumaquill's recording, and
# to the anchor a second FFmpeg encoding a 1280x720 picture at 25 fps in real time the same way,
# given its `q` at the same moment: that stop lasts until both have ended.
set -euo pipefail
seconds=${1:-15}
fps=${2:-30}
runs=${3:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
invoke=${LQ_INVOKE:-$here/build/lumaquill-invoke}
out=$(mktemp -d /tmp/lq-stop-bench.XXXXXX)
webcam=${LQ_WEBCAM:-0}
webcam_args=""
[ "$webcam" != 1 ] || webcam_args=',"enableWebcam":true,"webcamDevice":"Synthetic Camera"'
trap 'kill $animator "${hogs[@]}" 2>/dev/null || true; [ -n "${LQ_KEEP:-}" ] || rm -rf "$out"' EXIT
size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
source "$here/bench/screen_bench_setup.sh"
start_animator "$fps"

load() { cut -d' ' -f1 /proc/loadavg; }

ours() {
  local dir="$out/ours$1" before
  mkdir -p "$dir"
  printf '%s\n' \
    "{\"invoke\":\"start_recording\",\"args\":{\"target\":\"screen\",\"id\":\"0\",\"fps\":$fps,\"enableSys\":true,\"enableMic\":true,\"captureCursor\":false,\"videoOutputDir\":\"$dir\"$webcam_args},\"expect\":\"ok\"}" \
    "{\"sleep_ms\":$((seconds * 1000))}" \
    '{"memory":"stop"}' \
    '{"invoke":"stop_recording"}' > "$dir/script.jsonl"
  before=$(load)
  LQ_TEST_CONTROL=/nonexistent/lq-bench LQ_INPUT_HOOKS=fake LQ_AUDIO_CAPTURE=fake \
    LQ_CAMERA=synthetic "$invoke" --script "$dir/script.jsonl" --timeout-ms $(((seconds + 120) * 1000)) \
    2> >(python3 -u -c 'import sys, time
for line in sys.stdin: print(f"{time.monotonic():.3f} {line}", end="")' > "$dir/err") |
    python3 -u -c 'import sys, time
for line in sys.stdin: print(f"{time.monotonic():.3f} {line}", end="")' > "$dir/out.jsonl"
  sleep 0.2  # the log's last lines
  python3 - "$dir" "$before" "$(load)" <<'PY'
import glob, json, re, sys
d, before, after = sys.argv[1:]
out = [l.split(" ", 1) for l in open(d + "/out.jsonl")]
stop = next(float(t) for t, l in out if '"memory":"stop"' in l)
ready = [(float(t), l) for t, l in out if "video-session-ready" in l]
if not ready:
    print(f"Lumaquill          no recording announced; load {before} before, {after} after")
    sys.exit()
t, line = ready[0]
m = re.search(r'"droppedFrames":(\d+)', line)
f = re.search(r'"frames":(\d+)', line)
print(f"Lumaquill          stop {t - stop:5.2f} s   dropped {m.group(1) if m else '?'} of "
      f"{f.group(1) if f else '?'}   load {before} before, {after} after")
marks = [("the pacer ended", "Pacing thread finished"), ("FFmpeg ended", "FFmpeg terminated"),
         ("copy made", r"recording_\S+ indexed for editing"), ("encoder done", "Encoding finished"),
         ("camera closed", r"\[Webcam\] recorder stopped"),
         ("webcam copy made", r"webcam_\S+ indexed for editing")]
err = [l.split(" ", 1) for l in open(d + "/err")]
parts = []
for name, text in marks:
    at = next((float(t) for t, l in err if re.search(text, l) and float(t) >= stop), None)
    if at is not None:
        parts.append(f"{name} {at - stop:.2f} s")
drop = next((l.strip() for _, l in err if "frames paced" in l), "")
m = re.search(r"\((\d+) at the stop\)", drop)
print("    " + ", ".join(parts) + (f"; {m.group(1)} dropped at the stop" if m else ""))
PY
}

theirs() {
  local dir="$out/theirs$1" before start end
  mkdir -p "$dir"
  mkfifo "$dir/in"
  before=$(load)
  ffmpeg -v error -f x11grab -framerate "$fps" -video_size "$size" -i "$DISPLAY" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g $((fps * 2)) \
    -movflags +frag_keyframe+empty_moov+default_base_moof -flush_packets 1 -y "$dir/x11grab.mp4" \
    < "$dir/in" 2> "$dir/err" &
  local pid=$! cam_pid=""
  exec {keys}> "$dir/in"
  if [ "$webcam" = 1 ]; then
    mkfifo "$dir/cam_in"
    ffmpeg -v error -re -f lavfi -i "testsrc2=size=1280x720:rate=25" \
      -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 \
      -movflags +frag_keyframe+empty_moov+default_base_moof -flush_packets 1 -y "$dir/cam.mp4" \
      < "$dir/cam_in" 2> "$dir/cam_err" &
    cam_pid=$!
    exec {cam_keys}> "$dir/cam_in"
  fi
  sleep "$seconds"
  start=$(date +%s.%N)
  printf q >&$keys
  [ -z "$cam_pid" ] || printf q >&$cam_keys
  wait $pid || true
  [ -z "$cam_pid" ] || wait "$cam_pid" || true
  end=$(date +%s.%N)
  exec {keys}>&-
  [ -z "$cam_pid" ] || exec {cam_keys}>&-
  printf 'ffmpeg -f x11grab%s stop %5.2f s   load %s before, %s after\n' \
    "$([ -z "$cam_pid" ] || echo ' + camera')" "$(awk "BEGIN {print $end - $start}")" "$before" \
    "$(load)"
}

[ -z "${LQ_KEEP:-}" ] || echo "files kept in $out"
echo "$size at $fps fps$([ "$webcam" != 1 ] || echo ' with a 1280x720 webcam track')," \
  "${seconds} s a recording, $runs runs, ${#hogs[@]} busy processes, load $(load)"
for run in $(seq 1 "$runs"); do
  if [ $((run % 2)) -eq 1 ]; then
    ours "$run"; theirs "$run"
  else
    theirs "$run"; ours "$run"
  fi
done
exec {ANIM[1]}>&-
read -r shown <&"${ANIM[0]}" || shown="no report"
echo "fixture: $shown"
