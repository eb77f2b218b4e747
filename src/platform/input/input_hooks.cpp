#include "platform/input/input_hooks.h"

namespace lumaquill::platform {
namespace {

class SilentInputHooks final : public InputHooks {
 public:
  Result<void> start(InputCallback) override { return Ok{}; }
};

}  // namespace

std::unique_ptr<InputHooks> make_silent_input_hooks() {
  return std::make_unique<SilentInputHooks>();
}

Result<void> FakeInputHooks::start(InputCallback on_event) {
  std::lock_guard lock(mutex_);
  on_event_ = std::move(on_event);
  return Ok{};
}

void FakeInputHooks::inject(const InputEvent& event) {
  std::lock_guard lock(mutex_);
  if (on_event_) on_event_(event);
}

}  // namespace lumaquill::platform
