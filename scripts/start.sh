#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lumaquill (under a private Xvfb when there is
# no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh lumaquill
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: starting Lumaquill under Xvfb (DISPLAY is printed by 'ls /tmp/.X11-unix')."
fi
exec bash scripts/with-display.sh ./build/lumaquill
