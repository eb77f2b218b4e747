#!/usr/bin/env bash
# Fails when a tracked C++ file is off clang-format or a UI, test or benchmark script is off
# Prettier. Run with --fix to rewrite them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
[ "${1:-}" = "--fix" ] && fix=1

mapfile -t cpp < <(git ls-files --cached --others --exclude-standard -- \
  'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'bench/*.cpp')
mapfile -t web < <(git ls-files --cached --others --exclude-standard -- \
  'ui/src/*.ts' 'ui/src/*.vue' 'ui/src/*.css' 'ui/*.ts' 'ui/*.js' 'ui/scripts/*.mjs' \
  'ui/scripts/*.ts' 'tests/*.mjs' 'bench/*.mjs')

if [ "$fix" = 1 ]; then
  clang-format -i "${cpp[@]}"
  ui/node_modules/.bin/prettier --write --log-level warn "${web[@]}"
  exit 0
fi
status=0
clang-format --dry-run --Werror "${cpp[@]}" || status=1
ui/node_modules/.bin/prettier --check --log-level warn "${web[@]}" || status=1
if [ "$status" != 0 ]; then
  echo "check-format: files above are off the project's format (bash scripts/check-format.sh --fix)" >&2
fi
exit "$status"
