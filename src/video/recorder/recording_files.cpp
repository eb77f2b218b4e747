/*
 * Works out where a recording's files go: first the folder, then a stamp from the start time, then
 * five paths built from both. The paths are tested with the caller's `taken` until one stamp
 * leaves all five free. Nothing is created here, so the names are free only as of that test.
 */
#include "video/recorder/recording_files.h"

#include <array>

namespace lumaquill::video::recorder {

Result<std::filesystem::path> recording_folder(const std::optional<std::string>& asked,
                                               const std::filesystem::path& videos) {
  if (!asked) return videos / "Lumaquill";
  // An empty string counts as asked for but is not absolute, so it is refused instead of falling
  // back to the default.
  std::filesystem::path folder(*asked);
  if (!folder.is_absolute()) {
    return Error{"The output folder must be an absolute path: " + *asked};
  }
  return folder;
}

std::string recording_stamp(const std::tm& local) {
  std::array<char, 32> text{};
  const std::size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%d_%H-%M-%S", &local);
  return std::string(text.data(), n);
}

RecordingFiles recording_files(const std::filesystem::path& folder, const std::string& stamp,
                               const std::function<bool(const std::filesystem::path&)>& taken) {
  const auto named = [&folder](const std::string& s) {
    return RecordingFiles{.folder = folder,
                          .stamp = s,
                          .video = folder / ("recording_" + s + ".mp4"),
                          .tracking = folder / ("tracking_" + s + ".json"),
                          .audio_system = folder / ("audio_system_" + s + ".wav"),
                          .audio_mic = folder / ("audio_mic_" + s + ".wav"),
                          .webcam = folder / ("webcam_" + s + ".mp4")};
  };
  RecordingFiles files = named(stamp);
  for (int n = 2;; ++n) {
    const bool clash = taken(files.video) || taken(files.tracking) || taken(files.audio_system) ||
                       taken(files.audio_mic) || taken(files.webcam);
    if (!clash) return files;
    // The suffix goes on the original stamp, so a third try ends in "_3", not "_2_3".
    files = named(stamp + "_" + std::to_string(n));
  }
}

}  // namespace lumaquill::video::recorder
