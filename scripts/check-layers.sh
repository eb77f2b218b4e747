#!/usr/bin/env bash
# Fails when an #include in src/ or tests/ goes against the core's layering (the README's layout
# table, as the rule table below), or when a GLib object is freed by hand outside the owning-pointer
# header. Each finding names the file, the line and the rule. --report lists and counts them
# without failing.
set -euo pipefail
cd "$(dirname "$0")/.."
report=0
[ "${1:-}" = "--report" ] && report=1

# A folder (the longest that matches a path below src/) and the folders it may include besides
# itself. One way down: app -> commands -> subsystems -> platform -> base; shell is used by app and
# commands; wire is the one format the shell and the web process share. Sideways uses allowed:
# video/recorder -> video/webcam, audio and tracking; export -> editor; editor -> video (the
# names of a recording's files, which the recorder gives and the editor deletes by).
rules='
base
wire            base
platform        base
audio           platform base
tracking        platform base
editor          video platform base
export          editor platform base
video           platform base
video/webcam    video platform base
video/recorder  video video/webcam audio tracking platform base
shell           wire platform base
web_process     wire base
commands        shell video video/webcam video/recorder audio tracking editor export platform base
app             commands shell video video/webcam video/recorder audio tracking editor export platform base
main.cpp        app
'

# Tests may include what the folder they test may, that folder itself, and the shared test
# helpers under tests/ (a test of one layer never leans on a layer above it). The editor's and
# the export's command tests still live beside their features' own tests, so those two folders
# of tests may reach the commands (and the sidecar lookup the commands use) as well.
test_extra='
editor          commands shell
export          commands
'
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
  'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h')

status=0
awk -v rules="$rules" -v test_extra="$test_extra" -v tracked="$(printf '%s\n' "${files[@]}")" '
function layer(path,   best, k) {
  best = ""
  for (k in allowed)
    if ((path == k || index(path, k "/") == 1) && length(k) > length(best)) best = k
  return best
}
BEGIN {
  n = split(rules, lines, "\n")
  for (i = 1; i <= n; i++) {
    m = split(lines[i], f, " ")
    if (m == 0) continue
    allowed[f[1]] = " " f[1] " "
    for (j = 2; j <= m; j++) allowed[f[1]] = allowed[f[1]] f[j] " "
  }
  n = split(test_extra, lines, "\n")
  for (i = 1; i <= n; i++) {
    m = split(lines[i], f, " ")
    if (m == 0) continue
    extra[f[1]] = ""
    for (j = 2; j <= m; j++) extra[f[1]] = extra[f[1]] f[j] " "
  }
  m = split(tracked, t, "\n")
  for (i = 1; i <= m; i++) exists[t[i]] = 1
  found = 0; checked = 0
}
FNR == 1 {
  file = FILENAME
  rel = file; sub(/^(src|tests)\//, "", rel)
  from = layer(rel)
  in_tests = index(file, "tests/") == 1
  dir = file; sub(/\/[^\/]*$/, "", dir)
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
  inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
  if (in_tests && ("tests/" inc) in exists) next  # a shared test helper
  if (!(("src/" inc) in exists)) next             # beside the file, generated, or a library
  to = layer(inc)
  if (from == "" || to == "") next
  checked++
  may = allowed[from] (in_tests ? extra[from] : "")
  if (index(may, " " to " ") == 0) {
    printf "%s:%d: %s may not include %s (%s); it may include %s\n", file, FNR, from, to, inc, \
      substr(may, 2, length(may) - 2)
    found++
  }
}
END {
  printf "check-layers: %d of %d includes between folders go against the layering\n", found, checked > "/dev/stderr"
  exit found > 0
}
' "${files[@]}" || status=1

# GLib memory and references are held by the owners of src/base/glib_ptr.h (GPtr, GObjectPtr,
# ...): a hand free is a leak or a double free on the first early return.
frees='\bg_(object_unref|free|error_free|bytes_unref|variant_unref|uri_unref|strfreev|clear_object|clear_error|clear_pointer|main_loop_unref|main_context_unref|hash_table_unref|hash_table_destroy|list_free|list_free_full|slist_free|slist_free_full|ptr_array_unref|byte_array_unref|array_unref|string_free|key_file_free|option_context_free|source_unref|checksum_free|date_time_unref|regex_unref|match_info_free|variant_iter_free|mapped_file_unref|variant_builder_unref|dbus_node_info_unref)\b'
hand=$(grep -nE "$frees" "${files[@]}" | grep -v '^src/base/glib_ptr.h:' | grep -v 'GPtr<' |
  sed -E 's|^([^:]*:[0-9]+):.*|\1: GLib memory freed by hand; hold it in an owner of base/glib_ptr.h|' || true)
if [ -n "$hand" ]; then
  echo "$hand"
  echo "check-layers: $(echo "$hand" | wc -l) hand frees of GLib objects" >&2
  status=1
fi

# The UI's folder rule, over every import of ui/src.
node ui/scripts/check-imports.mjs || status=1

[ "$report" = 1 ] && exit 0
exit "$status"
