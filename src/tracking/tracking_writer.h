#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "base/console.h"
#include "platform/capture/capture_context.h"
#include "tracking/event_queue.h"
#include "tracking/tracking_event.h"

namespace lumaquill::tracking {

// Writes one recording's tracking file on a thread of its own ("rec-tracking"), event by event
// as they arrive, so a long recording holds no more than a queue's worth in memory. The file
// grows as "<path>.part" and takes its name only when complete; a crash leaves the .part with
// all but the last second or so of events.
class TrackingWriter {
 public:
  static constexpr std::size_t kDefaultQueueCapacity = 16384;

  // Starts the thread. `console` must outlive the writer. Throws std::system_error when no
  // thread can be started.
  static std::shared_ptr<TrackingWriter> start(std::filesystem::path path,
                                               std::optional<platform::CaptureContext> context,
                                               Console& console,
                                               std::size_t queue_capacity = kDefaultQueueCapacity);

  // Finishes the file if neither finish() nor cancel() was called, and waits for the thread.
  ~TrackingWriter();
  TrackingWriter(const TrackingWriter&) = delete;
  TrackingWriter& operator=(const TrackingWriter&) = delete;

  // Never waits. False when the queue is full (counted in dropped()), after finish() or
  // cancel(), or when the file could not be written.
  bool push(TrackingEvent event);

  // No more events: the thread writes what is queued, closes the file and gives it its name.
  // The first of finish() and cancel() decides; later calls change nothing.
  void finish();
  // No more events and no file: the thread removes the .part and leaves `path` untouched.
  void cancel();

  // True once the thread has ended, waiting up to `timeout` for that.
  bool wait_finished(std::chrono::milliseconds timeout);
  bool finished() const { return done_.load(); }
  // Events refused because the queue was full.
  std::uint64_t dropped() const { return queue_.dropped(); }

 private:
  TrackingWriter(std::filesystem::path path, std::optional<platform::CaptureContext> context,
                 Console& console, std::size_t queue_capacity);
  void run();
  void write_file();

  const std::filesystem::path path_;
  const std::optional<platform::CaptureContext> context_;
  Console& console_;
  EventQueue queue_;
  std::atomic<bool> end_requested_{false};
  std::atomic<bool> cancelled_{false};

  std::atomic<bool> done_{false};
  std::mutex done_mutex_;
  std::condition_variable done_changed_;
  std::thread thread_;
};

}  // namespace lumaquill::tracking
