#!/usr/bin/env bash
# Configures and builds the core with the web UI it embeds; with no arguments also the unit
# tests and the test tools, with target names only those (start.sh asks for the program alone).
# The start and the test command share this one configuration, so neither rebuilds what the
# other built. Warnings are errors in both: the tree is kept warning-free on Debian's compiler.
# LQ_BUILD_BENCH=ON adds the benchmarks (bench/README.md); nothing in the tests needs them.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${LQ_BUILD_TYPE:-RelWithDebInfo}" \
  -DLUMAQUILL_WARNINGS_AS_ERRORS="${LQ_WARNINGS_AS_ERRORS:-ON}" \
  -DLUMAQUILL_BUILD_BENCH="${LQ_BUILD_BENCH:-OFF}" >/dev/null
if (($#)); then
  cmake --build build --target "$@"
else
  cmake --build build
fi
