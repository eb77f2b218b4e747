#!/usr/bin/env bash
# Configures and builds the core, the web UI it embeds, the tests and the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
# LQ_WARNINGS_AS_ERRORS=ON (the test command sets it) fails the build on any warning.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${LQ_BUILD_TYPE:-RelWithDebInfo}" \
  -DLUMAQUILL_WARNINGS_AS_ERRORS="${LQ_WARNINGS_AS_ERRORS:-OFF}" >/dev/null
cmake --build build
