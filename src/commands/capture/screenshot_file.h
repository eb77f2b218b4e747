#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "base/result.h"

namespace lumaquill::commands::capture {

// "Lumaquill_" + "%Y-%m-%d_%H-%M-%S" of `local` + ".png"; `copy` 2, 3, ... adds " (N)" before the
// extension.
std::string screenshot_file_name(const std::tm& local, int copy = 1);

// The Pictures folder's "Lumaquill" subfolder.
std::filesystem::path default_screenshot_folder();

// Writes `bytes` into `folder` (created with its parents when missing; empty = the working
// directory) under the name for `local`. The file is created exclusively, so a second picture of
// the same second, or a racing writer, never replaces an earlier one: it gets the next " (N)".
// A folder the file commands' deny list covers, once made canonical, is refused with
// "forbidden path: <folder>". The written path, or the file system's error text after the path
// it concerns; a failed save removes the file and the folders it made.
Result<std::filesystem::path> write_screenshot(std::span<const std::uint8_t> bytes,
                                               const std::filesystem::path& folder,
                                               const std::tm& local);

}  // namespace lumaquill::commands::capture
