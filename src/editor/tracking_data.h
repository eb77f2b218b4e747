#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "base/result.h"

namespace lumaquill::editor {

// Far above an hour of input events; the file goes to the page whole.
inline constexpr std::uint64_t kMaxTrackingFile = std::uint64_t{256} << 20;

// The tracking file's JSON value as it is, whatever its shape, from the file open at `fd`. Only
// a regular file of at most kMaxTrackingFile bytes is read. Errors: "Failed to read tracking
// file: …" or "Failed to parse tracking JSON: …" with the parser's line and column.
Result<nlohmann::json> read_tracking_data(int fd);

}  // namespace lumaquill::editor
