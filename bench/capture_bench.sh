#!/usr/bin/env bash
# The capture_fullscreen command (grab, PNG, the reply's JSON) beside ImageMagick's
# `import -window root` and FFmpeg's one-frame x11grab, on private Xvfb screens of 1920x1080 and
# 3840x2160 showing a busy desktop (a gradient, a photo-like area, two windows of text, a panel).
#   bash bench/capture_bench.sh [build dir, default build] [runs, default 15]
# Ours is timed inside one process (bench/capture_bench.cpp); the tools are timed as the
# commands a user would run, start-up included. Ratios > 1 mean ours is faster / smaller.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-15}"
tool_runs=5
bench="$build/bench/lumaquill_capture_bench"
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

printf "%-10s %10s %10s %10s %12s %12s %12s %8s %8s %8s %8s\n" screen ours_ms import_ms \
  ffmpeg_ms ours_png import_png ffmpeg_png t_imp t_ffm sz_imp sz_ffm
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
  ffm=$(for _ in $(seq $tool_runs); do
    time_ms ffmpeg -loglevel error -y -f x11grab -video_size "$size" -i "$DISPLAY" -frames:v 1 \
      "$work/ffmpeg.png"
  done | median)
  imp_png=$(stat -c %s "$work/import.png")
  ffm_png=$(stat -c %s "$work/ffmpeg.png")
  printf "%-10s %10.1f %10d %10d %12d %12d %12d %8.1f %8.1f %8.2f %8.2f\n" "$size" "$ours" \
    "$imp" "$ffm" "$png" "$imp_png" "$ffm_png" \
    "$(ratio "$imp" "$ours")" "$(ratio "$ffm" "$ours")" "$(ratio "$imp_png" "$png")" \
    "$(ratio "$ffm_png" "$png")"

  exec {CLIENT[1]}>&-
  wait "$client_pid" 2>/dev/null || true
  kill "$xvfb_pid"
  wait "$xvfb_pid" 2>/dev/null || true
  unset client_pid xvfb_pid
done
