#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"

namespace lumaquill::editor {

// Far above an hour of input events; the file goes to the page whole.
inline constexpr std::uint64_t kMaxTrackingFile = std::uint64_t{256} << 20;
// The values of the file (an event of the recorder's is six: its object, time, kind and three
// members): some 650,000 events, about 80 minutes of a pointer moving all the time, which the
// core holds as about 400 MB while the reply is written. The file is read as it comes, so a
// larger one is refused once its count is passed, without being held.
inline constexpr std::size_t kMaxTrackingValues = 4'000'000;

// The tracking file's JSON value as it is, whatever its shape, from the file open at `fd`. Only
// a regular file of at most kMaxTrackingFile bytes is read, within the bounds of every JSON read
// (kMaxJsonDepth) and kMaxTrackingValues. Errors: "Failed to read tracking file: …" or "Failed
// to parse tracking JSON: …" with the parser's line and column or the bound passed.
Result<nlohmann::json> read_tracking_data(int fd);

}  // namespace lumaquill::editor
