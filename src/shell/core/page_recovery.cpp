/*
 * Gathers the page losses reported between two `take` calls into one sorted, duplicate-free batch,
 * and grants a reload only while few enough batches fall within a sliding time window.
 */
#include "shell/core/page_recovery.h"

#include <algorithm>

namespace lumaquill::shell {

std::string_view describe(PageLossReason reason) {
  switch (reason) {
    case PageLossReason::Crashed:
      return "crashed";
    case PageLossReason::OutOfMemory:
      return "exceeded its memory limit";
    case PageLossReason::Terminated:
      return "was terminated";
  }
  return "ended";
}

bool PageRecovery::lost(std::string label, PageLossReason reason) {
  const bool first = batch_.empty();
  // The first report fixes the reason for the whole batch; later ones only add labels.
  if (first) reason_ = reason;
  batch_.push_back(std::move(label));
  return first;
}

RecoveryPlan PageRecovery::take(Clock::time_point now) {
  RecoveryPlan plan;
  if (batch_.empty()) return plan;
  plan.labels = std::move(batch_);
  // A moved-from vector's contents are unspecified, and `lost` relies on emptiness to detect a new
  // batch.
  batch_.clear();
  std::sort(plan.labels.begin(), plan.labels.end());
  plan.labels.erase(std::unique(plan.labels.begin(), plan.labels.end()), plan.labels.end());
  plan.reason = reason_;
  while (!losses_.empty() && now - losses_.front() >= window_) losses_.pop_front();
  losses_.push_back(now);
  plan.recent_losses = static_cast<int>(losses_.size());
  // Refused losses count too: with the defaults, losses at 0, 10 and 20 s reload, one at 30 s does
  // not.
  plan.reload = plan.recent_losses <= max_reloads_;
  return plan;
}

}  // namespace lumaquill::shell
