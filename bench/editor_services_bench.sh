#!/usr/bin/env bash
# The GIF command beside FFmpeg's own two-pass palette GIF (same clip, same filters, run by hand
# in the same run): time and file size as ratios, aim <= 1.1x in both. Then the editor's strip
# of 20 thumbnails in wall time beside one probe run (and the same 20 FFmpeg runs one by one).
# The clip is the tests' one: testsrc2 1280x720 at 30 fps for 10 s in H.264 with a frame-number
# stripe.
#   bash bench/editor_services_bench.sh [build dir, default build] [runs, default 3]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-3}"
bench="$build/bench/lumaquill_editor_services_bench"
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 2; }
work="$(mktemp -d /tmp/lq-editor-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=1280x720:rate=30:duration=10 \
  -vf "drawbox=x=0:y=0:w=iw:h=48:color=black:t=fill,drawtext=text=%{frame_num}:x=8:y=6:fontsize=36:fontcolor=white" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$work/clip.mp4"
TMPDIR="$work" "$bench" "$work/clip.mp4" "$work" "$runs"
