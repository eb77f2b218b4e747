#include "editor/tracking_data.h"

#include "shell/files/regular_file.h"

namespace lumaquill::editor {

Result<nlohmann::json> read_tracking_data(const std::string& path) {
  auto bytes = shell::read_regular_file<std::string>(path, kMaxTrackingFile);
  if (!bytes) return Error{"Failed to read tracking file: " + bytes.error()};
  try {
    return nlohmann::json::parse(*bytes);
  } catch (const nlohmann::json::parse_error& e) {
    return Error{"Failed to parse tracking JSON: " + std::string(e.what())};
  }
}

}  // namespace lumaquill::editor
