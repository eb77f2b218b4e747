#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/input/input_hooks.h"
#include "tracking/tracking_writer.h"

namespace lumaquill::tracking {

// Turns the global input hooks' events into tracking events for the recording that is armed,
// if any. One per process; the hooks start when the first recording opens the tracker and run
// from then on for the life of the process.
class InputTracker {
 public:
  // Records the recording time of an event; nothing while the recording is paused. Called on
  // the hooks' threads, possibly from several at once.
  using ActiveMs = std::function<std::optional<std::uint64_t>()>;

  // Starts nothing yet: a process that never records never opens the hooks (or the display).
  explicit InputTracker(platform::InputHooks& hooks);
  ~InputTracker();
  InputTracker(const InputTracker&) = delete;
  InputTracker& operator=(const InputTracker&) = delete;

  // Starts the hooks the first time; later calls do nothing. When they cannot start, that is
  // logged once as a warning, and no event is ever recorded.
  void open();
  // From now on every event goes to `writer`, stamped with `active_ms()`. Replaces a session
  // armed before; its writer is only let go of, finishing it is its owner's business. An empty
  // writer or clock disarms.
  void arm(std::shared_ptr<TrackingWriter> writer, ActiveMs active_ms);
  // Events are no longer recorded. Harmless when nothing is armed.
  void disarm();
  bool armed() const;
  // Events the hooks have reported since they started, recorded or not.
  std::uint64_t reported() const { return reported_->load(); }

 private:
  struct Session {
    std::shared_ptr<TrackingWriter> writer;
    ActiveMs active_ms;
  };
  platform::InputHooks& hooks_;
  std::once_flag opened_;
  // Shared with the hooks' callback, which may outlive the tracker.
  std::shared_ptr<std::atomic<std::shared_ptr<const Session>>> session_;
  std::shared_ptr<std::atomic<std::uint64_t>> reported_;
};

}  // namespace lumaquill::tracking
