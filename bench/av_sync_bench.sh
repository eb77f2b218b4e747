#!/usr/bin/env bash
# How well the sound and the picture of a screen recording line up. A fixture on the screen
# (bench/av_sync_fixture.py) flashes a square white for one frame every 2 s and beeps into the
# PulseAudio sink lq_out as each flash shows (it times the flashes by its playback stream's own
# latency, and says at the end how well that held). Lumaquill records the screen at 30 fps with
# the system sound (lq_out.monitor) for MINUTES of recording time, three pauses splitting it
# into four equal stretches; at the same time, from 3 s in, `ffmpeg -f x11grab ... -f pulse`
# records the same fixture for MINUTES without pauses, as the anchor. bench/av_sync_analyse.py
# then prints, for Lumaquill's MP4 (AAC), its WAV of the system sound and the anchor: the start
# offset (beep - flash), the drift in ms an hour, the step of the offset at each resume, the
# differences against the anchor and the goal (offset within a frame, drift within a frame an
# hour, no step at a resume).
#
#   bash scripts/with-display.sh bash scripts/with-pulseaudio.sh bash bench/av_sync_bench.sh [minutes=10]
#
# minutes is a whole number; 1 makes a short run for development. LQ_AVSYNC_OUT=<folder> keeps
# the recordings there; LQ_INVOKE picks another lumaquill-invoke (default build/lumaquill-invoke).
set -euo pipefail
minutes=${1:-10}
here=$(cd "$(dirname "$0")/.." && pwd)
invoke=${LQ_INVOKE:-$here/build/lumaquill-invoke}
out=${LQ_AVSYNC_OUT:-$(mktemp -d /tmp/lq-av-sync.XXXXXX)}
mkdir -p "$out"
square=320,270,200,200
# Whole frames long, so the frame grid keeps its place against the flashes across a resume.
pauses_ms=(5500 7500 9500)
stretch_ms=$((minutes * 60000 / 4))
fixture=""
anchor=""
cleanup() {
  [ -z "$anchor" ] || kill "$anchor" 2>/dev/null || true
  [ -z "$fixture" ] || kill "$fixture" 2>/dev/null || true
  [ -n "${LQ_AVSYNC_OUT:-}" ] || rm -rf "$out"
}
trap cleanup EXIT

[ "${LQ_PULSE_TEST_DEVICES:-}" = 1 ] || {
  echo "av_sync_bench: run it under scripts/with-pulseaudio.sh (it plays into lq_out)" >&2
  exit 2
}

coproc FIXTURE { python3 "$here/bench/av_sync_fixture.py" --square "$square"; }
fixture=$FIXTURE_PID
read -r _ <&"${FIXTURE[0]}"  # "ready"

# The anchor starts once the recording has run 3 s, so that its start does not hold up ours.
{
  echo "{\"invoke\":\"start_recording\",\"args\":{\"target\":\"screen\",\"id\":\"0\",\"fps\":30,\"enableMic\":false,\"videoOutputDir\":\"$out\"},\"expect\":\"ok\"}"
  echo '{"wait_recorder":{"sent":90},"timeout_ms":20000}'
  echo '{"emit":"lq-av-sync-running"}'
  echo "{\"sleep_ms\":$((stretch_ms - 3000))}"
  for pause in "${pauses_ms[@]}"; do
    echo '{"invoke":"pause_recording","expect":"ok"}'
    echo "{\"sleep_ms\":$pause}"
    echo '{"invoke":"resume_recording","expect":"ok"}'
    echo "{\"sleep_ms\":$stretch_ms}"
  done
  echo '{"invoke":"stop_recording","expect":"ok"}'
} > "$out/script.jsonl"
LQ_TEST_CONTROL=/nonexistent/lq-av-sync LQ_INPUT_HOOKS=fake \
  "$invoke" --script "$out/script.jsonl" --timeout-ms $(((minutes + 5) * 60000)) \
  > "$out/lumaquill.jsonl" 2> "$out/lumaquill.err" &
lumaquill=$!
until grep -q '"event":"lq-av-sync-running"' "$out/lumaquill.jsonl" 2>/dev/null; do
  kill -0 "$lumaquill" 2>/dev/null || break
  sleep 0.05
done

# -copyts: both inputs keep their wall-clock times (else each input is moved to start at 0 on
# its own); deep input queues, so that an encoder's hold-up does not bunch the grabs.
ffmpeg -v error -nostdin -thread_queue_size 256 -f x11grab -framerate 30 -i "$DISPLAY" \
  -thread_queue_size 4096 -f pulse -i lq_out.monitor -copyts -frames:v $((minutes * 1800)) \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 60 -c:a aac -ac 2 -y "$out/anchor.mp4" \
  2> "$out/anchor.err" &
anchor=$!

status=0
wait "$lumaquill" || status=$?
if ! wait "$anchor"; then
  echo "av_sync_bench: the anchor failed:" >&2
  cat "$out/anchor.err" >&2
  exit 1
fi
anchor=""
if [ "$status" -ne 0 ] || ! grep -q '"reply":"stop_recording","ok":true' "$out/lumaquill.jsonl"
then
  echo "av_sync_bench: the recording failed (exit $status):" >&2
  cat "$out/lumaquill.jsonl" "$out/lumaquill.err" >&2
  exit 1
fi
session=$(grep '"event":"video-session-ready"' "$out/lumaquill.jsonl")
field() { sed -n "s/.*\"$1\":\"\\([^\"]*\\)\".*/\\1/p" <<< "$session"; }
mp4=$(field videoPath)
wav=$(field audioSystemPath)
dropped=$(sed -n 's/.*"droppedFrames":\([0-9]*\).*/\1/p' <<< "$session")
exec {FIXTURE[1]}>&-  # the fixture ends and says how it kept time
read -r fixture_report <&"${FIXTURE[0]}" || fixture_report="fixture: no report"
wait "$fixture" || true
fixture=""

echo "A/V sync: $minutes min of recording time at 30 fps, pauses of ${pauses_ms[*]} ms between" \
  "four stretches; the anchor (ffmpeg x11grab + pulse) recorded $minutes min at the same time," \
  "unpaused"
echo "load average at the end (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg)"
echo "$fixture_report"
echo "Lumaquill: $dropped frames dropped"
grep -o '\[audio\] system.*' "$out/lumaquill.err" | sed 's/^/Lumaquill: /' || true
echo
# Each resume comes a stretch of recording time after the one before.
resumes=$(awk -v s="$stretch_ms" -v n=${#pauses_ms[@]} \
  'BEGIN { for (i = 1; i <= n; i++) printf "%s%g", (i > 1 ? "," : ""), i * s / 1000 }')
python3 "$here/bench/av_sync_analyse.py" --square "$square" --resumes "$resumes" \
  --recording "Lumaquill MP4 (AAC)=$mp4" --sound "Lumaquill WAV (system sound)=$mp4:$wav" \
  --anchor "anchor (x11grab + pulse, AAC)=$out/anchor.mp4"
