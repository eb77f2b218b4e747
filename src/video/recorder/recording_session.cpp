/*
 * Turns a finished recording, a status word or an error text into the JSON the UI receives; the
 * keys are spelled out by hand, so renaming a struct's field does not change them.
 */
#include "video/recorder/recording_session.h"

namespace lumaquill::video::recorder {

nlohmann::json session_payload(const RecordingSession& s) {
  return {{"videoPath", s.video_path},         {"audioSystemPath", s.audio_system_path},
          {"audioMicPath", s.audio_mic_path},  {"trackingPath", s.tracking_path},
          {"webcamPath", s.webcam_path},       {"fps", s.fps},
          {"droppedFrames", s.dropped_frames}, {"frames", s.frames}};
}

nlohmann::json status_payload(const std::string& status) {
  return {{"status", status}, {"duration_sec", 0}};
}

nlohmann::json error_payload(const std::string& error) { return {{"error", error}}; }

}  // namespace lumaquill::video::recorder
