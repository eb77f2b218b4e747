#!/usr/bin/env bash
# Makes the fixtures of the seek benchmarks and times the remux a stop would add.
#
#   bash bench/fragmented_fixtures.sh [dir=/tmp/lq-seek] [minutes=30] [runs=3] [noise=0]
#
# In dir: frag.mp4, a fragmented MP4 as the recorder writes it (libx264 ultrafast, yuv420p,
# a key frame every 2 s at 30 fps, AAC stereo), from lavfi sources at 1920x1080; plain.mp4, a
# stream copy of it with the index at the start (+faststart); plain_tail.mp4, a stream copy with
# the index at the end; cut.mp4, frag.mp4 without its closing random-access index (mfra), as a
# recording whose FFmpeg never wrote its trailer leaves it. Each remux (and one of cut.mp4, as a
# recovery would run it) is timed `runs` times (wall, user + system CPU) with a warm page
# cache, and printed as min / median / max. Existing fixtures of the same length are reused.
# The test pattern alone encodes to about 0.75 Mbps; noise (a strength for FFmpeg's noise filter,
# 12 gives about 3.5 Mbps) makes files the size of busier recordings.
set -euo pipefail
dir=${1:-/tmp/lq-seek}
minutes=${2:-30}
runs=${3:-3}
noise=${4:-0}
seconds=$((minutes * 60))
mkdir -p "$dir"
cd "$dir"

# The length of a file in whole seconds, or nothing.
length() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null | cut -d. -f1; }

if [ "$(length frag.mp4)" != "$seconds" ] && [ "$(length frag.mp4)" != "$((seconds - 1))" ]; then
  echo "encoding frag.mp4 ($minutes min 1920x1080 30 fps)..." >&2
  /usr/bin/time -f "encode wall %e s cpu %U+%S s" \
    ffmpeg -v error -y \
    -f lavfi -i "testsrc=s=1920x1080:r=30:d=$seconds$([ "$noise" = 0 ] || echo ",noise=alls=$noise:allf=t")" \
    -f lavfi -i "sine=f=440:sample_rate=48000:d=$seconds" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 60 -r 30 \
    -c:a aac -ac 2 \
    -movflags +frag_keyframe+empty_moov+default_base_moof -flush_packets 1 \
    frag.mp4
fi

# Prints "<label> wall min/median/max s, cpu min/median/max s" over `runs` runs of a remux of in.
time_remux() {
  local label=$1 in=$2 out=$3
  shift 3
  local walls=() cpus=()
  for _ in $(seq 1 "$runs"); do
    rm -f "$out"
    local t
    t=$({ /usr/bin/time -f "%e %U %S" ffmpeg -v error -y -i "$in" -c copy "$@" "$out" 2>&1 1>/dev/null; } | tail -1)
    read -r wall user sys <<<"$t"
    walls+=("$wall")
    cpus+=("$(echo "$user + $sys" | bc)")
  done
  local w c
  w=$(printf '%s\n' "${walls[@]}" | sort -g | awk '{a[NR]=$1} END {printf "%.2f/%.2f/%.2f", a[1], a[int((NR+1)/2)], a[NR]}')
  c=$(printf '%s\n' "${cpus[@]}" | sort -g | awk '{a[NR]=$1} END {printf "%.2f/%.2f/%.2f", a[1], a[int((NR+1)/2)], a[NR]}')
  echo "$label wall $w s, cpu $c s (min/median/max of $runs)"
}

# The last box of a finished fragmented file is mfra; its size is in the file's last 4 bytes.
mfra=$(tail -c 4 frag.mp4 | od -An -tu4 --endian=big | tr -d ' ')
head -c "$(($(stat -c %s frag.mp4) - mfra))" frag.mp4 >cut.mp4

cat frag.mp4 cut.mp4 >/dev/null # warm the page cache, as at the end of a recording
time_remux "remux +faststart        " frag.mp4 plain.mp4 -movflags +faststart
time_remux "remux plain             " frag.mp4 plain_tail.mp4
# The same from a file without its trailer, as a recovery would run it; its copy is checked whole.
time_remux "remux cut.mp4 +faststart" cut.mp4 recovered.mp4 -movflags +faststart
echo "recovered.mp4 from cut.mp4 lasts $(length recovered.mp4) s of $seconds"
rm -f recovered.mp4
stat -c '%n %s bytes' frag.mp4 cut.mp4 plain.mp4 plain_tail.mp4
