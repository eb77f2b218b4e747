/*
 * Stamps input events with recording time and hands them to the armed recording's writer. The
 * tracker and the hooks' callback share an atomic session pointer: arm() and disarm() only swap
 * it, and each event loads it once.
 */
#include "tracking/input_tracker.h"

#include <utility>

#include "base/logging.h"

namespace lumaquill::tracking {
namespace {

auto log() { return lumaquill::logger("lumaquill_lib::video::recorder"); }

}  // namespace

InputTracker::InputTracker(platform::InputHooks& hooks)
    : hooks_(hooks),
      session_(std::make_shared<std::atomic<std::shared_ptr<const Session>>>()),
      reported_(std::make_shared<std::atomic<std::uint64_t>>(0)) {}

void InputTracker::open() {
  std::call_once(opened_, [this] {
    // The callback captures the shared cells and not `this`, so an event arriving after the
    // tracker is gone finds no session and is dropped.
    auto started =
        hooks_.start([cell = session_, reported = reported_](const platform::InputEvent& event) {
          reported->fetch_add(1);
          // One snapshot per event: arming and disarming meanwhile never tear it.
          const std::shared_ptr<const Session> session = cell->load();
          if (!session) return;
          const std::optional<std::uint64_t> ms = session->active_ms();
          if (!ms) return;  // paused
          session->writer->push(TrackingEvent{*ms, event});
        });
    // The recording goes on without it.
    if (!started) log()->warn("input tracking unavailable: {}", started.error());
  });
}

InputTracker::~InputTracker() { disarm(); }

void InputTracker::arm(std::shared_ptr<TrackingWriter> writer, ActiveMs active_ms) {
  if (!writer || !active_ms) return disarm();
  session_->store(
      std::make_shared<const Session>(Session{std::move(writer), std::move(active_ms)}));
}

// An event that loaded the session before this store may still reach its writer after this
// returns.
void InputTracker::disarm() { session_->store(nullptr); }

bool InputTracker::armed() const { return session_->load() != nullptr; }

}  // namespace lumaquill::tracking
