#pragma once

// A recording's webcam track: the chosen camera opened through the format ladder, its rate
// measured, its frames converted to RGB24 and written on the recording's schedule into an
// FFmpeg child of its own that makes the webcam MP4.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/console.h"
#include "base/result.h"
#include "platform/camera/camera.h"
#include "platform/process/child_process.h"

namespace lumaquill::video::webcam {

struct WebcamStart {
  std::shared_ptr<platform::camera::Cameras> cameras;
  std::string device;  // an index or a camera's exact name
  std::filesystem::path mp4;
  std::function<Result<platform::process::Command>()> ffmpeg;
  Console* console = nullptr;
  // The recording's active time in milliseconds; none before recording time begins and while
  // paused, when no webcam frame is written.
  std::function<std::optional<std::uint64_t>()> active_ms;
  // A failure while recording, which ends the track, as the webcam-error text.
  std::function<void(const std::string&)> on_error;
  // Said once while the track records on: frames of a wrong size are being left out.
  std::function<void(const std::string&)> on_notice;
  // Longest wait for one frame before the camera counts as gone.
  std::chrono::milliseconds stall_limit = std::chrono::seconds(3);
};

class WebcamRecording {
 public:
  // Opens and starts the camera (returning once its stream runs) and the thread that measures
  // and records it; an error text when the camera cannot be had.
  static Result<std::shared_ptr<WebcamRecording>> start(WebcamStart start);

  virtual ~WebcamRecording() = default;
  // Ends the frames; the thread closes the camera and the pipe so that FFmpeg finishes.
  virtual void request_stop() = 0;
  // Waits up to `limit` for the thread and FFmpeg (killed after that); an error text when the
  // track failed or its file is not a finished one.
  virtual Result<void> finish(std::chrono::milliseconds limit) = 0;
};

}  // namespace lumaquill::video::webcam
