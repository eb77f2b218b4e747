#include "editor/tracking_data.h"

#include <malloc.h>

#include <utility>

#include "base/bounded_json.h"
#include "platform/files/regular_file.h"

namespace lumaquill::editor {

Result<nlohmann::json> read_tracking_data(int fd) {
  Result<nlohmann::json> value = Error{""};
  const auto read = platform::stream_regular_file(fd, kMaxTrackingFile, [&](std::istream& in) {
    value = parse_bounded_json(in, {.max_values = kMaxTrackingValues});
  });
  if (!read) return Error{"Failed to read tracking file: " + read.error()};
  if (!value) {
    // A file refused at its count of values has built and freed hundreds of megabytes in small
    // pieces; the allocator keeps their pages for the worker unless asked to give them back.
    malloc_trim(0);
    return Error{"Failed to parse tracking JSON: " + std::move(value).error()};
  }
  return value;
}

}  // namespace lumaquill::editor
