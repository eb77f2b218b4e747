#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/encoder/recording_settings.h"
#include "video/recorder/video_recorder_state.h"

namespace lumaquill::video::recorder {

// The arguments of a start, as the UI sends them.
struct StartOptions {
  std::string target;
  std::optional<std::string> id;
  std::optional<std::uint64_t> window_id;  // a window picker's choice; `id` is then its title
  std::optional<std::uint64_t> fps;
  std::optional<bool> warmup;
  std::optional<std::string> mic_device;
  std::optional<bool> enable_mic;
  std::optional<bool> enable_sys;
  std::optional<bool> capture_cursor;
  std::optional<std::string> webcam_device;
  std::optional<bool> enable_webcam;
  std::optional<std::string> video_codec;
  std::optional<std::string> video_output_dir;
};

// 30 when absent, else limited to 1..120.
std::uint64_t effective_fps(std::optional<std::uint64_t> fps);
// The settings a start's options ask for, with the defaults of those absent. The target's size
// is left for the start to fill in once it has resolved the target.
platform::RecordingSettings recording_settings(const StartOptions& options);
// Whole microseconds between frames.
std::chrono::microseconds frame_interval(std::uint64_t fps);

// Starts a recording and returns once its workers run; a failure leaves nothing running.
Result<void> start_video_record(VideoRecorderState& state, const StartOptions& options);
// Stops the running recording and announces it once its files are finished; at once when idle.
void stop_video_record(VideoRecorderState& state);
// "Not recording" unless a recording runs.
Result<void> pause_video_record(VideoRecorderState& state);
Result<void> resume_video_record(VideoRecorderState& state);
Result<void> confirm_video_record(VideoRecorderState& state);

// For the way out of the program: finishes a running (or stopping) recording on a thread of
// its own, then calls `done` there; at once when there is none.
void finish_recording_for_exit(VideoRecorderState& state, std::function<void()> done);

}  // namespace lumaquill::video::recorder
