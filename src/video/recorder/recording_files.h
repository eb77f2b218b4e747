#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"

namespace lumaquill::video::recorder {

// The five files of one recording, all named after one time stamp.
struct RecordingFiles {
  std::filesystem::path folder;
  std::string stamp;  // with the clash suffix, when one was needed
  std::filesystem::path video;
  std::filesystem::path tracking;
  std::filesystem::path audio_system;
  std::filesystem::path audio_mic;
  std::filesystem::path webcam;
};

// The folder a recording goes to: the one asked for, which must be absolute (a relative one
// would land wherever the program happens to run), or `videos`/"Lumaquill".
Result<std::filesystem::path> recording_folder(const std::optional<std::string>& asked,
                                               const std::filesystem::path& videos);

// "%Y-%m-%d_%H-%M-%S" of a local time.
std::string recording_stamp(const std::tm& local);

// The five names in `folder`. When any of them is taken (two starts in one second), all five
// get the same suffix "_2", "_3", ..., so that nothing is overwritten.
RecordingFiles recording_files(const std::filesystem::path& folder, const std::string& stamp,
                               const std::function<bool(const std::filesystem::path&)>& taken);

}  // namespace lumaquill::video::recorder
