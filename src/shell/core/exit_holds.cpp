/*
 * Counts live holds in a state shared by the owner and the handles, and runs one stored callback
 * when the count reaches zero. when_free runs it at once or leaves it for release to find.
 */
#include "shell/core/exit_holds.h"

#include <mutex>

namespace lumaquill::shell {

struct ExitHolds::State {
  std::mutex mutex;
  int count = 0;
  bool asked = false;
  std::function<void()> then;

  void release() {
    std::lock_guard lock(mutex);
    if (--count > 0 || !then) return;
    auto run = std::move(then);
    // A moved-from std::function has no specified value, so it is emptied explicitly.
    then = nullptr;
    run();
  }
};

ExitHolds::ExitHolds() : state_(std::make_shared<State>()) {}

ExitHolds::~ExitHolds() { cancel(); }

ExitHolds::Hold ExitHolds::hold() {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->count;
  }
  // The handle shares the state, so that a hold may outlive its owner.
  return Hold(state_.get(), [state = state_](void*) { state->release(); });
}

void ExitHolds::when_free(std::function<void()> then) {
  std::lock_guard lock(state_->mutex);
  if (state_->asked) return;
  state_->asked = true;
  if (state_->count == 0) {
    then();
  } else {
    state_->then = std::move(then);
  }
}

void ExitHolds::cancel() {
  std::lock_guard lock(state_->mutex);
  // Makes a later when_free return without running anything.
  state_->asked = true;
  state_->then = nullptr;
}

}  // namespace lumaquill::shell
