#include "shell/core/page_recovery.h"

#include <gtest/gtest.h>

namespace lumaquill::shell {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

TEST(PageRecoveryTest, TheViewsOfOneProcessAreOneLossAndEachReloadsOnce) {
  PageRecovery recovery;
  const auto t0 = PageRecovery::Clock::time_point{} + 1h;
  EXPECT_TRUE(recovery.lost("overlay", PageLossReason::OutOfMemory));
  EXPECT_FALSE(recovery.lost("main", PageLossReason::OutOfMemory));
  EXPECT_FALSE(recovery.lost("overlay", PageLossReason::OutOfMemory));
  const RecoveryPlan plan = recovery.take(t0);
  EXPECT_EQ(plan.labels, (Strings{"main", "overlay"}));
  EXPECT_EQ(plan.reason, PageLossReason::OutOfMemory);
  EXPECT_TRUE(plan.reload);
  EXPECT_EQ(plan.recent_losses, 1);

  // Nothing lost since: nothing to do; the next loss opens a batch of its own.
  EXPECT_TRUE(recovery.take(t0 + 1s).labels.empty());
  EXPECT_TRUE(recovery.lost("main", PageLossReason::Crashed));
  EXPECT_EQ(recovery.take(t0 + 2s).recent_losses, 2);
}

TEST(PageRecoveryTest, AProcessThatKeepsEndingIsNotStartedAgainUntilTheWindowHasPassed) {
  PageRecovery recovery(3, 60s);
  const auto t0 = PageRecovery::Clock::time_point{} + 1h;
  const auto lose_at = [&](PageRecovery::Clock::duration after) {
    recovery.lost("main", PageLossReason::Crashed);
    return recovery.take(t0 + after);
  };
  struct Case {
    PageRecovery::Clock::duration at;
    bool reload;
    int recent;
  };
  for (const Case& c : {Case{0s, true, 1}, Case{10s, true, 2}, Case{20s, true, 3},
                        Case{30s, false, 4},    // the fourth within a minute
                        Case{59s, false, 5},    // the first one is still within the minute
                        Case{80s, true, 3}}) {  // 0 s, 10 s and 20 s have passed out
    const RecoveryPlan plan = lose_at(c.at);
    EXPECT_EQ(plan.reload, c.reload) << "at " << c.at.count();
    EXPECT_EQ(plan.recent_losses, c.recent) << "at " << c.at.count();
  }
}

}  // namespace
}  // namespace lumaquill::shell
