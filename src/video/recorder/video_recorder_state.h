#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "audio/audio_recorder.h"
#include "platform/camera/camera.h"
#include "platform/clock/clock.h"
#include "platform/encoder/encoder_sink.h"
#include "platform/frames/frame_source.h"
#include "platform/input/input_hooks.h"
#include "platform/programs/external_programs.h"
#include "tracking/input_tracker.h"
#include "video/recorder/active_recording.h"
#include "video/recorder/encoder_detection.h"
#include "video/recorder/recorder_host.h"
#include "video/recorder/recording_session.h"

namespace lumaquill::video::recorder {

// What recordings are made with.
struct RecorderBackends {
  // Set where nothing can record too, to backends that refuse every start with why.
  std::shared_ptr<platform::FrameSources> frame_sources;
  platform::EncoderFactory make_encoder;
  std::shared_ptr<platform::AudioCaptures> audio_captures;  // none: video alone
  std::shared_ptr<platform::Clock> clock;
  std::shared_ptr<platform::InputHooks> input_hooks;
  std::shared_ptr<platform::camera::Cameras> cameras;    // none: a webcam is refused
  std::shared_ptr<platform::ExternalPrograms> programs;  // where FFmpeg is; none: not found
  // How long a stop waits on an encoder that makes no progress before it gives up.
  std::chrono::milliseconds stall_limit{60'000};
};

// Where the recorder stands. Starting and Stopping keep a second start out until the first
// has finished either way.
enum class RecorderPhase { Idle, Starting, Recording, Stopping };

// The recorder's managed state: one per process. The input hooks start with the first
// recording and run from then on for the life of the process.
class VideoRecorderState {
 public:
  explicit VideoRecorderState(RecorderBackends backends);

  // The application around the recorder, once it exists.
  void attach(std::shared_ptr<RecorderHost> host);
  std::shared_ptr<RecorderHost> host();
  const RecorderBackends& backends() const { return backends_; }
  audio::AudioRecorder& audio() { return audio_; }
  tracking::InputTracker& input_tracker() { return tracker_; }
  CodecCatalog& codecs() { return codecs_; }

  // Phase changes, each under the state's mutex. A claim fails with the text the start answers.
  Result<void> claim_start();
  void commit_start(std::shared_ptr<ActiveRecording> run, RecordingSession record);
  void abandon_start();
  // The recording to stop, moving it to Stopping; none when idle. Waits while a start is
  // running. With `only`, stops that recording or none.
  std::shared_ptr<ActiveRecording> begin_stop(const std::shared_ptr<ActiveRecording>& only = {});
  // Takes the record to announce (once) and returns to Idle.
  std::optional<RecordingSession> take_record();
  void end_stop();
  // Waits until no stop is running.
  void wait_while_stopping();
  RecorderPhase phase();
  // The running recording, for pause, resume and confirm.
  std::shared_ptr<ActiveRecording> recording();

 private:
  RecorderBackends backends_;
  audio::AudioRecorder audio_;
  tracking::InputTracker tracker_;
  CodecCatalog codecs_;

  std::mutex mutex_;
  std::condition_variable changed_;
  RecorderPhase phase_ = RecorderPhase::Idle;
  std::shared_ptr<ActiveRecording> current_;
  std::optional<RecordingSession> record_;
  std::shared_ptr<RecorderHost> host_;
};

}  // namespace lumaquill::video::recorder
