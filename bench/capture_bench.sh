#!/usr/bin/env bash
# The capture_fullscreen command (grab, PNG, the reply's JSON) beside ImageMagick's
# `import -window root` and FFmpeg's one-frame x11grab, on private Xvfb screens of 1920x1080 and
# 3840x2160 showing a busy desktop (a gradient, a photo-like area, two windows of text, a panel).
#   bash bench/capture_bench.sh [build dir, default build] [runs, default 15]
# Two comparisons, each like with like:
#   in process: one more capture inside a running process. Ours is timed by
#     bench/capture_bench.cpp; ImageMagick's and FFmpeg's as the cost of one capture more in one
#     run (`import -snaps N`, x11grab with N frames to N PNGs), minus their one-capture run,
#     divided by N-1;
#   whole process: each started cold for one capture: `lumaquill-invoke capture_fullscreen`,
#     `import -window root`, FFmpeg's one-frame x11grab.
# Ratios > 1 mean ours is faster / smaller.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-15}"
tool_runs=5
snaps=10
bench="$build/bench/lumaquill_capture_bench"
invoke="$build/lumaquill-invoke"
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 2; }
work="$(mktemp -d)"
trap 'kill ${client_pid:-} ${xvfb_pid:-} 2>/dev/null || true; rm -rf "$work"' EXIT

# The busy desktop, drawn by ImageMagick; `%` is escaped so the listings are drawn as they are.
desktop() {
  local w=$1 h=$2 out=$3
  local code prose
  code="$(head -c 9000 "$root/src/platform/capture/x11_capture_layer.cpp" | sed 's/%/%%/g')"
  prose="$(head -c 5000 "$root/bench/README.md" | sed 's/%/%%/g')"
  convert -size "${w}x${h}" gradient:'#203a43-#2c5364' \
    \( -size "$((w / 3))x$((h / 2))" plasma:fractal -blur 0x1.5 \) \
    -geometry "+$((w / 2))+$((h / 10))" -composite \
    \( -size "$((w * 2 / 5))x$((h * 3 / 4))" xc:white -font DejaVu-Sans-Mono -pointsize 13 \
    -fill '#222222' -annotate +10+20 "$code" \) -geometry "+$((w / 20))+$((h / 8))" -composite \
    \( -size "$((w / 3))x$((h / 3))" xc:'#f4f4f4' -font DejaVu-Sans -pointsize 15 \
    -fill '#333333' -annotate +12+24 "$prose" \) -geometry "+$((w / 2))+$((h * 6 / 10))" -composite \
    -fill '#1b1b1b' -draw "rectangle 0,$((h - 36)) $w,$h" \
    -fill '#3a7bd5' -draw "rectangle 8,$((h - 30)) 120,$((h - 6))" \
    -depth 8 "bgra:$out"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { print a / b }'; }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# Milliseconds of one run of a command.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}

# The milliseconds one capture more costs inside one run: (N captures - 1 capture) / (N - 1).
marginal() { awk -v n="$1" -v one="$2" -v snaps="$snaps" 'BEGIN { printf "%.1f", (n - one) / (snaps - 1) }'; }
ffmpeg_grab() {
  local frames=$1
  rm -f "$work"/ffmpeg-*.png
  ffmpeg -loglevel error -y -f x11grab -framerate 1000 -video_size "$size" -i "$DISPLAY" \
    -frames:v "$frames" "$work/ffmpeg-%03d.png"
}

echo "in process: one capture more, milliseconds"
printf "%-10s %10s %10s %10s %8s %8s\n" screen ours import ffmpeg t_imp t_ffm
whole=""
sizes=""
for size in 1920x1080 3840x2160; do
  w=${size%x*} h=${size#*x}
  desktop "$w" "$h" "$work/desktop.bgra"
  exec {fd}<> <(:)
  Xvfb -displayfd "$fd" -screen 0 "${size}x24" +extension Composite -nolisten tcp -noreset \
    >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -u "$fd" number
  exec {fd}>&-
  export DISPLAY=":$number"
  coproc CLIENT { python3 "$root/tests/tools/x_test_client.py"; }
  client_pid=$CLIENT_PID
  echo "{\"cmd\":\"create\",\"name\":\"desktop\",\"w\":$w,\"h\":$h,\"pattern\":\"raw\",\"path\":\"$work/desktop.bgra\",\"title\":\"desktop\"}" >&"${CLIENT[1]}"
  read -r -u "${CLIENT[0]}" _

  read -r ours best png json < <("$bench" "$runs" | sed 's/[a-z_]*=//g')
  imp=$(for _ in $(seq $tool_runs); do time_ms import -window root "png:$work/import.png"; done | median)
  ffm=$(for _ in $(seq $tool_runs); do time_ms ffmpeg_grab 1; done | median)
  imp_png=$(stat -c %s "$work/import.png")
  ffm_png=$(stat -c %s "$work/ffmpeg-001.png")
  imp_n=$(for _ in $(seq $tool_runs); do
    time_ms import -window root -snaps "$snaps" "png:$work/import-snap.png"
  done | median)
  ffm_n=$(for _ in $(seq $tool_runs); do time_ms ffmpeg_grab "$snaps"; done | median)
  imp_in=$(marginal "$imp_n" "$imp")
  ffm_in=$(marginal "$ffm_n" "$ffm")
  cold=$(for _ in $(seq $tool_runs); do time_ms "$invoke" capture_fullscreen '{}'; done | median)
  printf "%-10s %10.1f %10.1f %10.1f %8.2f %8.2f\n" "$size" "$ours" "$imp_in" "$ffm_in" \
    "$(ratio "$imp_in" "$ours")" "$(ratio "$ffm_in" "$ours")"
  whole+="$(printf "%-10s %10d %10d %10d %8.2f %8.2f" "$size" "$cold" "$imp" "$ffm" \
    "$(ratio "$imp" "$cold")" "$(ratio "$ffm" "$cold")")"$'\n'
  sizes+="$(printf "%-10s %12d %12d %12d %8.2f %8.2f" "$size" "$png" "$imp_png" "$ffm_png" \
    "$(ratio "$imp_png" "$png")" "$(ratio "$ffm_png" "$png")")"$'\n'


  exec {CLIENT[1]}>&-
  wait "$client_pid" 2>/dev/null || true
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  unset client_pid xvfb_pid
done

echo "whole process, started cold for one capture: milliseconds"
printf "%-10s %10s %10s %10s %8s %8s\n" screen ours import ffmpeg t_imp t_ffm
printf "%s" "$whole"
echo "PNG bytes"
printf "%-10s %12s %12s %12s %8s %8s\n" screen ours import ffmpeg sz_imp sz_ffm
printf "%s" "$sizes"
