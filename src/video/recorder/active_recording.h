#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture/capture_context.h"
#include "platform/encoder/encoder_sink.h"
#include "platform/encoder/recording_settings.h"
#include "platform/frames/frame_source.h"
#include "tracking/tracking_writer.h"
#include "video/recorder/frame_pacer.h"
#include "video/recorder/frame_plumbing.h"
#include "video/recorder/frame_queue.h"
#include "video/recorder/recording_clock.h"
#include "video/recording_files.h"
#include "video/webcam/webcam_recording.h"

namespace lumaquill::video::recorder {

// One recording from its start to the end of its stop: its own flags, queue, frame slot and
// workers, so nothing of it can reach into the next recording.
struct ActiveRecording {
  explicit ActiveRecording(platform::RecordingSettings settings);

  const platform::RecordingSettings settings;
  platform::CaptureRequest capture{};
  platform::ResolvedTarget target;
  std::optional<platform::CaptureContext> context;
  RecordingFiles files;

  std::stop_source stop;
  std::atomic<bool> paused{false};
  std::atomic<std::uint64_t> resumes{0};
  std::atomic<bool> failed{false};
  SharedRecordingClock clock;
  FrameSizeSignal size;
  LatestFrame latest;
  FrameQueue queue;
  PacerCounts counts;
  std::shared_ptr<tracking::TrackingWriter> tracking;
  std::shared_ptr<platform::EncoderSink> encoder;
  std::shared_ptr<webcam::WebcamRecording> webcam;

  ~ActiveRecording();

  // Workers still running; the stop waits for none to be left.
  int running_workers();
  // Waits up to `span` for every worker to end; true when none is left.
  bool wait_workers(std::chrono::milliseconds span);
  // Joins the workers that have ended and lets go of any still running.
  void release_workers();

 private:
  friend void spawn_worker(const std::shared_ptr<ActiveRecording>& run, const char* name,
                           std::function<void()> body);
  std::mutex workers_mutex_;
  std::condition_variable workers_done_;
  int running_ = 0;
  std::vector<std::thread> threads_;
};

// Runs `body` on a dedicated thread called `name`, counted among the recording's workers. The
// thread holds the recording until it ends.
void spawn_worker(const std::shared_ptr<ActiveRecording>& run, const char* name,
                  std::function<void()> body);

}  // namespace lumaquill::video::recorder
