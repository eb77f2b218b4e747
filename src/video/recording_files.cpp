/*
 * Builds the names of a recording's files and recognises them again. file_name holds the prefix
 * and extension for both directions: recording_files puts a stamp between them, and
 * recording_stamp_of strips them off and checks that what remains has a stamp's shape. A change to
 * the stamp's format in recording_stamp therefore needs the same change in is_stamp, or the
 * recorder's own files are no longer recognised.
 */
#include "video/recording_files.h"

#include <array>

namespace lumaquill::video {

Result<std::filesystem::path> recording_folder(const std::optional<std::string>& asked,
                                               const std::filesystem::path& videos) {
  if (!asked) return videos / "Lumaquill";
  std::filesystem::path folder(*asked);
  if (!folder.is_absolute()) {
    return Error{"The output folder must be an absolute path: " + *asked};
  }
  return folder;
}

namespace {

// Both views point at string literals, so they stay valid after file_name returns.
struct FileName {
  std::string_view prefix;
  std::string_view extension;
};

FileName file_name(RecordingFileKind kind) {
  switch (kind) {
    case RecordingFileKind::Video:
      return {"recording_", ".mp4"};
    case RecordingFileKind::Tracking:
      return {"tracking_", ".json"};
    case RecordingFileKind::AudioSystem:
      return {"audio_system_", ".wav"};
    case RecordingFileKind::AudioMic:
      return {"audio_mic_", ".wav"};
    case RecordingFileKind::Webcam:
      // Leaves the switch for the return below it, so the function also returns a name for a value
      // outside the enum.
      break;
  }
  return {"webcam_", ".mp4"};
}

// "dddd-dd-dd_dd-dd-dd", then "_" and a clash number when there is one.
bool is_stamp(std::string_view s) {
  constexpr std::string_view kShape = "dddd-dd-dd_dd-dd-dd";
  if (s.size() < kShape.size()) return false;
  // Checks the shape, not the calendar: "2024-99-99_99-99-99" passes.
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = s[i] >= '0' && s[i] <= '9';
    if (kShape[i] == 'd' ? !digit : s[i] != kShape[i]) return false;
  }
  // "_2" and "_15" pass; "_" alone, "2" and "_2a" do not.
  const std::string_view clash = s.substr(kShape.size());
  if (clash.empty()) return true;
  if (clash.size() < 2 || clash[0] != '_') return false;
  return clash.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> recording_stamp_of(std::string_view name, RecordingFileKind kind) {
  const FileName n = file_name(kind);
  if (!name.starts_with(n.prefix) || !name.ends_with(n.extension)) return std::nullopt;
  // Prefix and extension cannot overlap in the name, as no prefix contains a dot, so both can be
  // cut off in turn.
  name.remove_prefix(n.prefix.size());
  name.remove_suffix(n.extension.size());
  if (!is_stamp(name)) return std::nullopt;
  return std::string(name);
}

std::string recording_stamp(const std::tm& local) {
  std::array<char, 32> text{};
  // A four-digit year gives 19 characters, well within the buffer. The length comes from strftime,
  // so the unused zeros stay out of the string.
  const std::size_t n = std::strftime(text.data(), text.size(), "%Y-%m-%d_%H-%M-%S", &local);
  return std::string(text.data(), n);
}

RecordingFiles recording_files(const std::filesystem::path& folder, const std::string& stamp,
                               const std::function<bool(const std::filesystem::path&)>& taken) {
  const auto named = [&folder](const std::string& s) {
    const auto in_folder = [&](RecordingFileKind kind) {
      const FileName n = file_name(kind);
      return folder / (std::string(n.prefix) + s + std::string(n.extension));
    };
    return RecordingFiles{.folder = folder,
                          .stamp = s,
                          .video = in_folder(RecordingFileKind::Video),
                          .tracking = in_folder(RecordingFileKind::Tracking),
                          .audio_system = in_folder(RecordingFileKind::AudioSystem),
                          .audio_mic = in_folder(RecordingFileKind::AudioMic),
                          .webcam = in_folder(RecordingFileKind::Webcam)};
  };
  RecordingFiles files = named(stamp);
  // Starts at 2 because the name without a suffix counts as the first. The suffix goes onto the
  // original stamp each time, giving "_3" after "_2" and not "_2_3". The loop ends only when all
  // five names are free.
  for (int n = 2;; ++n) {
    const bool clash = taken(files.video) || taken(files.tracking) || taken(files.audio_system) ||
                       taken(files.audio_mic) || taken(files.webcam);
    if (!clash) return files;
    files = named(stamp + "_" + std::to_string(n));
  }
}

}  // namespace lumaquill::video
