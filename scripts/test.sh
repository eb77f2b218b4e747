#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core's unit tests, the UI's folder
# rule, lint, type check and unit tests, and the end-to-end tests of the real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
echo "== format: clang-format and Prettier"
bash scripts/check-format.sh
echo "== layers: the core's includes and the UI's imports against the layering"
bash scripts/check-layers.sh
echo "== UI: lint"
(cd ui && npx eslint .)
bash scripts/build.sh

echo "== UI: type check and unit tests"
(cd ui && npx vue-tsc --noEmit && npx vitest run)

# The core's tests and the end-to-end tests share one private X display, D-Bus session and
# PulseAudio server (with a null sink and a test microphone).
bash scripts/with-display.sh bash scripts/with-pulseaudio.sh bash -c '
  set -e
  echo "== core: unit tests"
  ctest --test-dir build --output-on-failure -j "$(nproc)"
  echo "== end to end: the real program under Xvfb"
  # A hung file fails and the rest run on: the harness ends a file after 10 minutes with the output
  # of its programs, and Node 20 applies this time-out to each file as a whole as a backstop.
  node --test --test-concurrency=1 --test-timeout=720000 tests/e2e/
'
