#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumaquill::platform {

// What one recording was asked for, settled once as it starts and then held, unchanged, by the
// recording, its pacer and its encoder job. No member has a default: the start's are the only
// ones.
struct RecordingSettings {
  std::uint64_t fps;
  // The size the target asks for, its resolved rectangle. The frames' own size is fixed by the
  // first frame (a window may have changed by then) and travels beside these settings.
  std::uint32_t width;
  std::uint32_t height;
  // The video encoder asked for; FFmpeg's default H.264 encoder when none.
  std::optional<std::string> video_codec;
  bool cursor;
  // The sound sources asked for; the microphone is the default input unless one is named.
  bool system_sound;
  bool microphone;
  std::optional<std::string> mic_device;
  bool operator==(const RecordingSettings&) const = default;
};

}  // namespace lumaquill::platform
