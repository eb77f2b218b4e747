#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the core's unit tests, the UI's type
# check and unit tests, and the end-to-end tests of the real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

echo "== UI: type check and unit tests"
(cd ui && npx vue-tsc --noEmit && npx vitest run)

echo "== core: unit tests"
ctest --test-dir build --output-on-failure -j "$(nproc)"

echo "== end to end: the real program under Xvfb"
bash scripts/with-display.sh node --test --test-concurrency=1 tests/e2e/
