#include "editor/tracking_data.h"

#include <string_view>

#include "platform/files/regular_file.h"

namespace lumaquill::editor {

Result<nlohmann::json> read_tracking_data(int fd) {
  auto bytes = platform::read_regular_file<std::string>(fd, kMaxTrackingFile);
  if (!bytes) return Error{"Failed to read tracking file: " + bytes.error()};
  try {
    return nlohmann::json::parse(*bytes);
  } catch (const nlohmann::json::parse_error& e) {
    // what() opens with the library's tag, "[json.exception.parse_error.101] ".
    std::string_view text = e.what();
    if (text.starts_with("[json.exception.")) {
      if (const auto end = text.find("] "); end != std::string_view::npos)
        text.remove_prefix(end + 2);
    }
    return Error{"Failed to parse tracking JSON: " + std::string(text)};
  }
}

}  // namespace lumaquill::editor
