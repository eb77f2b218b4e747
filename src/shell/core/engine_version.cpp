/*
 * Asks the loaded WebKitGTK library for its numbers through function calls, since the header's
 * macros would give build-time values.
 */
#include "shell/core/engine_version.h"

#include <webkit2/webkit2.h>

namespace lumaquill::shell {

std::string web_engine_version() {
  return std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version());
}

}  // namespace lumaquill::shell
