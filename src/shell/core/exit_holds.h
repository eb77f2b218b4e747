#pragma once

#include <functional>
#include <memory>

namespace lumaquill::shell {

// Work that must finish before the process ends (files still being written as the user quits)
// holds the exit open; the owner learns once the last hold is gone.
class ExitHolds {
 public:
  // The exit stays held while this handle, or a copy of it, lives.
  using Hold = std::shared_ptr<void>;

  ExitHolds();
  ~ExitHolds();
  ExitHolds(const ExitHolds&) = delete;
  ExitHolds& operator=(const ExitHolds&) = delete;

  // Any thread.
  Hold hold();
  // Runs `then` once no hold is alive: at once when none is, otherwise on the thread that
  // releases the last one. Holds taken before then still count. Only the first call counts.
  // `then` runs under the holds' lock: it may not take or release a hold itself.
  void when_free(std::function<void()> then);
  // After it returns, `then` is neither running nor will it run.
  void cancel();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace lumaquill::shell
