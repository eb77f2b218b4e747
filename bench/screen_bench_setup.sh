# Set-up shared by the screen-recording benchmarks, sourced after `here` is set: a busy process
# per core when LQ_HOG=1 (their pids in `hogs`), and the animated barcode window the recordings
# are read back by (its pid in `animator`), started and ready.

hogs=()
if [ "${LQ_HOG:-0}" = 1 ]; then
  for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    hogs+=($!)
  done
fi

# Starts the barcode window at `fps` frames a second and waits for its "ready".
start_animator() {
  coproc ANIM { python3 "$here/bench/x_barcode.py" "$1"; }
  animator=$ANIM_PID
  read -r _ <&"${ANIM[0]}"
}
