#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "commands/command.h"

namespace lumaquill {

struct GetVideoInfoArgs {
  std::string path;
};
struct GetVideoThumbnailsArgs {
  std::string path;
  std::uint32_t count = 0;
  std::optional<std::uint32_t> thumb_width;
};
struct GetAudioPeaksArgs {
  std::string path;
};
struct ReadTrackingDataArgs {
  std::string path;
};
struct DeleteVideoFilesArgs {
  std::string video_path;
  std::string audio_system_path;
  std::string audio_mic_path;
  std::string tracking_path;
};

namespace commands::editor {

// get_video_info, get_video_thumbnails, get_audio_peaks, read_tracking_data and
// delete_video_files: what the editor and the video history ask of a recording's files.
CommandRows video_file_commands();

}  // namespace commands::editor
}  // namespace lumaquill
