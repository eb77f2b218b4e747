#pragma once

// A recording whose program was killed leaves its tracking file as "<name>.part", cut off
// anywhere. The next start in that folder closes such files whole: each keeps its events up
// to the last whole one and takes its own name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumaquill::tracking {

// The text of a tracking file cut off after `prefix`, made whole: its context (null when that
// was cut) and every whole event. None when `prefix` is not the start of a tracking file.
std::optional<std::string> whole_tracking_text(std::string_view prefix);

// Closes every "tracking_*.json.part" of `folder` whose own name is free; returns the files
// made. One that cannot be read or is no tracking file is left as it is.
std::vector<std::filesystem::path> close_left_tracking_files(const std::filesystem::path& folder);

}  // namespace lumaquill::tracking
