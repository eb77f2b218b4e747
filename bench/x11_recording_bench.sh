#!/usr/bin/env bash
# Screen recording of a screen whose whole picture changes every frame and carries its frame
# number (`bench/x_barcode.py`): Lumaquill (`lumaquill-invoke --script`: capture, pipe, libx264)
# beside `ffmpeg -f x11grab` into libx264 at the same preset and the same kind of file, in the
# same run, alternating which goes first, for the given number of pairs. Per run: the frames
# written, the distinct pictures among them (frame numbers read back from the file), repeats,
# screen frames skipped, one-frame flashes kept, frames the recording counted as dropped, the CPU
# seconds and the peak resident memory of each process tree (and of its largest programs); then the
# medians and their ratios.
# Lumaquill's runs also say how long its stop took to answer (from the stop command to the
# finished recording's announcement). With LQ_HOG=1 a busy process per core runs through every run.
# The screen's size is the display's (LQ_SCREEN=3840x2160x24 for 4K under with-display.sh):
#   bash scripts/with-display.sh bash bench/x11_recording_bench.sh [seconds=30] [fps=60] [pairs=3]
set -euo pipefail
seconds=${1:-30}
fps=${2:-60}
pairs=${3:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
invoke=${LQ_INVOKE:-$here/build/lumaquill-invoke}
out=$(mktemp -d /tmp/lq-x11-bench.XXXXXX)
trap 'kill $animator "${hogs[@]}" 2>/dev/null || true; rm -rf "$out"' EXIT
size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
source "$here/bench/screen_bench_setup.sh"
start_animator "$fps"

cpu() { awk '{print $1 + $2}' "$1"; }
count() { python3 "$here/bench/barcode_count.py" "$1" "$fps"; }
field() { sed -n "s/.*\"$1\": \\([0-9]*\\).*/\\1/p" <<< "$2"; }

ours() {  # run number; the tool's own CPU plus FFmpeg's (its child, reaped by it)
  local dir="$out/ours$1"
  mkdir -p "$dir"
  printf '%s\n' \
    "{\"invoke\":\"start_recording\",\"args\":{\"target\":\"screen\",\"id\":\"0\",\"fps\":$fps,\"enableSys\":false,\"enableMic\":false,\"captureCursor\":false,\"videoOutputDir\":\"$dir\"},\"expect\":\"ok\"}" \
    "{\"sleep_ms\":$((seconds * 1000))}" \
    '{"memory":"stop"}' \
    '{"invoke":"stop_recording"}' > "$dir/script.jsonl"
  # Each line of output with the time it came, for the stop's answer.
  LQ_TEST_CONTROL=/nonexistent/lq-bench LQ_INPUT_HOOKS=fake \
    python3 "$here/bench/tree_rss.py" "$dir/rss" /usr/bin/time -f '%U %S' -o "$dir/time" \
    "$invoke" --script "$dir/script.jsonl" --timeout-ms $(((seconds + 60) * 1000)) 2> "$dir/err" |
    python3 -u -c 'import sys, time
for line in sys.stdin: print(f"{time.monotonic():.3f} {line}", end="")' > "$dir/out.jsonl"
  local dropped stop
  dropped=$(grep -o '"droppedFrames":[0-9]*' "$dir/out.jsonl" | head -1 | cut -d: -f2)
  stop=$(awk '/"memory":"stop"/ {s = $1} /video-session-ready/ {printf "%.2f", $1 - s}' "$dir/out.jsonl")
  report "Lumaquill" "$(count "$(ls "$dir"/recording_*.mp4)")" "${dropped:-?}" "$dir"
  echo "    the stop answered in ${stop:-?} s"
  grep -o '\[capture\] [0-9]* frames [a-z].*' "$dir/err" | sed 's/^/    /' || true
}

theirs() {
  local dir="$out/theirs$1"
  mkdir -p "$dir"
  python3 "$here/bench/tree_rss.py" "$dir/rss" /usr/bin/time -f '%U %S' -o "$dir/time" \
    ffmpeg -v error -nostdin -f x11grab -framerate "$fps" -video_size "$size" -i "$DISPLAY" \
    -t "$seconds" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g $((fps * 2)) \
    -movflags +frag_keyframe+empty_moov+default_base_moof -flush_packets 1 -y "$dir/x11grab.mp4" \
    2> "$dir/err"
  local counted
  counted=$(count "$dir/x11grab.mp4")
  report "ffmpeg -f x11grab" "$counted" "$((seconds * fps - $(field frames "$counted")))" "$dir"
}

# One line per run, kept for the medians: name frames distinct repeats skipped flashes/shown
# dropped cpu rss.
report() {
  local line
  line=$(printf '%-18s %7s %8s %7s %7s %5s/%-5s %7s %7.1f %7s' "$1" "$(field frames "$2")" \
    "$(field distinct "$2")" "$(field repeats "$2")" "$(field skipped "$2")" \
    "$(field flashes "$2")" "$(field flashes_shown "$2")" "$3" "$(cpu "$4/time")" "$(cat "$4/rss")")
  echo "$line"
  echo "$line" >> "$out/runs"
  echo "    load $load_before before the run, $(cut -d" " -f1-3 /proc/loadavg) after; peak MB by program: $(head -3 "$4/rss.by-program" | paste -sd' ' | sed 's/ \([0-9]*\)\( \|$\)/ \1,\2/g; s/,$//')"
}

echo "$size at $fps fps, ${seconds} s a recording, $pairs pairs, ${#hogs[@]} busy processes," \
  "load $(cut -d' ' -f1 /proc/loadavg)"
printf '%-18s %7s %8s %7s %7s %11s %7s %7s %7s\n' "" frames distinct repeats skipped flashes \
  dropped "CPU s" "RSS MB"
run() {
  load_before=$(cut -d" " -f1 /proc/loadavg)
  "$@"
}
for pair in $(seq 1 "$pairs"); do
  if [ $((pair % 2)) -eq 1 ]; then
    run ours "$pair"; run theirs "$pair"
  else
    run theirs "$pair"; run ours "$pair"
  fi
done
exec {ANIM[1]}>&-
read -r shown <&"${ANIM[0]}" || shown="no report"
echo "fixture: $shown"

python3 - "$out/runs" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name = "ffmpeg -f x11grab" if line.startswith("ffmpeg") else "Lumaquill"
    parts = line[18:].split()
    kept, shown = parts[4].split("/")
    rows.setdefault(name, []).append([float(parts[1]), float(kept), float(parts[5]) if parts[5] != "?" else 0, float(parts[6]), float(parts[7])])
ours, theirs = rows["Lumaquill"], rows["ffmpeg -f x11grab"]
med = lambda rs, i: statistics.median(r[i] for r in rs)
for label, i in (("distinct pictures", 0), ("flashes kept", 1), ("dropped", 2), ("CPU s", 3), ("peak RSS MB", 4)):
    a, b = med(ours, i), med(theirs, i)
    ratio = f"{a / b:.2f}" if b else "-"
    print(f"median {label:18} Lumaquill {a:8.1f}  x11grab {b:8.1f}  ratio {ratio}")
PY
