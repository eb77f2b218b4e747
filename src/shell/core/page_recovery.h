#pragma once

#include <chrono>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace lumaquill::shell {

// Why a web process ended, as the engine reports it.
enum class PageLossReason { Crashed, OutOfMemory, Terminated };

std::string_view describe(PageLossReason reason);

// What to do once the pages of one ended web process have all reported the loss.
struct RecoveryPlan {
  std::vector<std::string> labels;  // the windows whose pages were lost, each once, sorted
  PageLossReason reason = PageLossReason::Crashed;
  bool reload = false;    // false: the process ended too often lately, the pages stay down
  int recent_losses = 0;  // losses within the window, this one included
};

// Decides whether pages come back after their web process ended. The windows share one
// process, so one loss reaches every view; the losses reported before `take` are one. A process
// that keeps ending is not started again and again: past `max_reloads` within `window` the
// pages stay down.
class PageRecovery {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kMaxReloads = 3;
  static constexpr std::chrono::seconds kWindow{60};

  explicit PageRecovery(int max_reloads = kMaxReloads, Clock::duration window = kWindow)
      : max_reloads_(max_reloads), window_(window) {}

  // A window's page is gone. True when it opens a new batch: the caller arranges a `take` once
  // every view has been told.
  bool lost(std::string label, PageLossReason reason);
  // Closes the batch; an empty plan when nothing was lost since the last one.
  RecoveryPlan take(Clock::time_point now);
  Clock::duration window() const { return window_; }

 private:
  int max_reloads_;
  Clock::duration window_;
  std::vector<std::string> batch_;
  PageLossReason reason_ = PageLossReason::Crashed;
  std::deque<Clock::time_point> losses_;
};

}  // namespace lumaquill::shell
