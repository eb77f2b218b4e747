/*
 * Keeps the recorder's phase and its current recording under one mutex, so that starts and stops
 * from different threads take turns. A successful `claim_start` must be followed by `commit_start`
 * or `abandon_start`, and a `begin_stop` that returned a recording by `end_stop`; otherwise
 * waiters on `changed_` sleep on and new starts are refused.
 */
#include "video/recorder/video_recorder_state.h"

namespace lumaquill::video::recorder {
namespace {

platform::InputHooks& hooks_of(RecorderBackends& backends) {
  // The constructor passes its own `backends_` while members are still being initialised, so
  // `backends_` must be declared before `tracker_`.
  if (!backends.input_hooks) backends.input_hooks = platform::make_silent_input_hooks();
  return *backends.input_hooks;
}

}  // namespace

VideoRecorderState::VideoRecorderState(RecorderBackends backends)
    : backends_(std::move(backends)), tracker_(hooks_of(backends_)) {
  if (!backends_.clock) backends_.clock = platform::make_steady_clock();
}

void VideoRecorderState::attach(std::shared_ptr<RecorderHost> host) {
  std::lock_guard lock(mutex_);
  host_ = std::move(host);
}

std::shared_ptr<RecorderHost> VideoRecorderState::host() {
  std::lock_guard lock(mutex_);
  return host_;
}

Result<void> VideoRecorderState::claim_start() {
  std::lock_guard lock(mutex_);
  switch (phase_) {
    case RecorderPhase::Idle:
      phase_ = RecorderPhase::Starting;
      return Ok{};
    case RecorderPhase::Stopping:
      return Error{"The previous recording is still being stopped"};
    default:
      return Error{"Already recording"};
  }
}

void VideoRecorderState::commit_start(std::shared_ptr<ActiveRecording> run,
                                      RecordingSession record) {
  {
    std::lock_guard lock(mutex_);
    phase_ = RecorderPhase::Recording;
    current_ = std::move(run);
    record_ = std::move(record);
  }
  changed_.notify_all();
}

void VideoRecorderState::abandon_start() {
  {
    std::lock_guard lock(mutex_);
    phase_ = RecorderPhase::Idle;
  }
  changed_.notify_all();
}

std::shared_ptr<ActiveRecording> VideoRecorderState::begin_stop(
    const std::shared_ptr<ActiveRecording>& only) {
  std::unique_lock lock(mutex_);
  // A stop that arrives during a start waits for its outcome; if the start is abandoned, there is
  // nothing to stop and the result is null.
  changed_.wait(lock, [this] { return phase_ != RecorderPhase::Starting; });
  // With `only` set, a late stop meant for an earlier recording cannot end a newer one.
  if (phase_ != RecorderPhase::Recording || (only && current_ != only)) return nullptr;
  phase_ = RecorderPhase::Stopping;
  return current_;
}

std::optional<RecordingSession> VideoRecorderState::take_record() {
  std::lock_guard lock(mutex_);
  // Taking empties the slot, so a second call gets nothing until another start is committed.
  return std::exchange(record_, std::nullopt);
}

void VideoRecorderState::end_stop() {
  {
    std::lock_guard lock(mutex_);
    phase_ = RecorderPhase::Idle;
    current_.reset();
  }
  changed_.notify_all();
}

void VideoRecorderState::wait_while_stopping() {
  std::unique_lock lock(mutex_);
  // Waits out a start as well as a stop, but returns at once while a recording runs.
  changed_.wait(lock, [this] {
    return phase_ != RecorderPhase::Stopping && phase_ != RecorderPhase::Starting;
  });
}

RecorderPhase VideoRecorderState::phase() {
  std::lock_guard lock(mutex_);
  return phase_;
}

std::shared_ptr<ActiveRecording> VideoRecorderState::recording() {
  std::lock_guard lock(mutex_);
  return phase_ == RecorderPhase::Recording ? current_ : nullptr;
}

}  // namespace lumaquill::video::recorder
