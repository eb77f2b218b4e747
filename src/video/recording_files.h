#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumaquill::video {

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

// The kinds of a recording's files, each named prefix + stamp + extension: "recording_" ".mp4",
// "tracking_" ".json", "audio_system_" ".wav", "audio_mic_" ".wav", "webcam_" ".mp4".
enum class RecordingFileKind { Video, Tracking, AudioSystem, AudioMic, Webcam };

// The stamp (with its clash suffix) when `name` is the recorder's name for a file of `kind`.
std::optional<std::string> recording_stamp_of(std::string_view name, RecordingFileKind kind);

// "%Y-%m-%d_%H-%M-%S" of a local time.
std::string recording_stamp(const std::tm& local);

// The five names in `folder`. When any of them is taken (two starts in one second), all five
// get the same suffix "_2", "_3", ..., so that nothing is overwritten.
RecordingFiles recording_files(const std::filesystem::path& folder, const std::string& stamp,
                               const std::function<bool(const std::filesystem::path&)>& taken);

}  // namespace lumaquill::video
