#!/usr/bin/env bash
# The export's audio mix of a 10-minute edited recording with 30 segments (both recorded tracks
# edited, then the final run) in seconds per minute of audio, beside one FFmpeg stream copy of
# the same rendered video in the same run, as a ratio.
#   bash bench/export_mix_bench.sh [build dir, default build] [runs, default 1]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-1}"
bench="$build/bench/lumaquill_export_mix_bench"
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 2; }
work="$(mktemp -d /tmp/lq-mix-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=640x360:rate=30:duration=600 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$work/video.mp4"
ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=440:sample_rate=48000:duration=600 \
  -ac 2 "$work/system.wav"
ffmpeg -hide_banner -loglevel error -f lavfi -i sine=frequency=1000:sample_rate=48000:duration=600 \
  "$work/mic.wav"
"$bench" "$work/video.mp4" "$work/system.wav" "$work/mic.wav" "$work" "$runs"
