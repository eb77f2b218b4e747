#pragma once

#include <filesystem>
#include <string>

namespace lumaquill::platform {

// Shows `folder` in the desktop's file manager through `xdg-open` and returns at once, without
// waiting for it. Empty when the opener started, else the reason it could not start; whether
// the folder exists is the file manager's concern.
//
// With LQ_TEST_OPENER_LOG=<file> in the environment nothing is started: the command line is
// appended to that file as one JSON array of texts per line.
std::string open_folder(const std::filesystem::path& folder);

}  // namespace lumaquill::platform
