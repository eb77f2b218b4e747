#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace lumaquill::video::recorder {

// A finished recording as the UI gets it; an empty path marks a file that does not exist.
struct RecordingSession {
  std::string video_path;
  std::string audio_system_path;
  std::string audio_mic_path;
  std::string tracking_path;
  std::string webcam_path;
  std::uint64_t fps;
  // Ticks lost because the encoder could not keep up.
  std::uint64_t dropped_frames = 0;
  // The recording's ticks, the dropped ones among them.
  std::uint64_t frames = 0;
  bool operator==(const RecordingSession&) const = default;
};

// The payload of "video-session-ready".
nlohmann::json session_payload(const RecordingSession& session);
// The payload of "video-status".
nlohmann::json status_payload(const std::string& status);
// The payload of "video-error" and "webcam-error".
nlohmann::json error_payload(const std::string& error);

}  // namespace lumaquill::video::recorder
