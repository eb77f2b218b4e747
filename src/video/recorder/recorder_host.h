#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "base/console.h"
#include "base/result.h"
#include "platform/capture/capture_context.h"
#include "platform/frames/frame_source.h"
#include "platform/process/child_process.h"

namespace lumaquill::video::recorder {

// What the recorder needs of the application around it: events to every web view, its two
// windows, the console and the user's folders. Called from any thread.
class RecorderHost {
 public:
  virtual ~RecorderHost() = default;
  virtual void emit(const std::string& event, const nlohmann::json& payload) = 0;
  // The frame around an area being recorded and the controls pill, as a recording starts: the
  // frame surrounds the target's rectangle, the one the capture records. None is made or kept
  // once `ended` (the recording's stop) is requested.
  virtual void open_recording_windows(const platform::ResolvedTarget& target,
                                      std::stop_token ended) = 0;
  // The warm-up is over: the pill shows, now or as soon as it exists.
  virtual void show_controls_window() = 0;
  // Both windows go, whether or not they exist.
  virtual void close_recording_windows() = 0;
  virtual Console& console() = 0;
  // The user's Videos folder.
  virtual std::filesystem::path videos_folder() = 0;
};

}  // namespace lumaquill::video::recorder
