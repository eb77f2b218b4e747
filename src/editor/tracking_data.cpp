#include "editor/tracking_data.h"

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
  if (!value) return Error{"Failed to parse tracking JSON: " + std::move(value).error()};
  return value;
}

}  // namespace lumaquill::editor
