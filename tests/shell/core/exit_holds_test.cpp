/*
 * Checks that a callback given to when_free runs once, at the moment no hold is left: immediately
 * if none was taken, otherwise during the release of the last hold or copy. The callbacks write to
 * locals captured by reference, so a test can compare the result before and after a release.
 */
#include "shell/core/exit_holds.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace lumaquill::shell {
namespace {

TEST(ExitHoldsTest, FreeAtOnceWithoutHolds) {
  ExitHolds holds;
  int runs = 0;
  holds.when_free([&] { ++runs; });
  EXPECT_EQ(runs, 1);
  holds.when_free([&] { ++runs; });  // only the first request counts
  EXPECT_EQ(runs, 1);
}

TEST(ExitHoldsTest, FreeWhenTheLastHoldAndItsCopiesAreGone) {
  ExitHolds holds;
  auto first = holds.hold();
  auto second = holds.hold();
  auto copy = second;
  int runs = 0;
  holds.when_free([&] { ++runs; });
  // Adding 100 rather than 1 makes the final count tell which request ran: 1 means the first, 100
  // the second, 101 both.
  holds.when_free([&] { runs += 100; });
  first.reset();
  second.reset();
  EXPECT_EQ(runs, 0) << "a copy of a hold still holds";
  copy.reset();
  EXPECT_EQ(runs, 1);
}

TEST(ExitHoldsTest, RunsOnTheThreadThatReleasesTheLastHold) {
  ExitHolds holds;
  auto hold = holds.hold();
  std::thread::id ran_on;
  holds.when_free([&] { ran_on = std::this_thread::get_id(); });
  // The hold is moved, not copied, so the reset on the new thread is the last release.
  std::thread releaser([h = std::move(hold)]() mutable { h.reset(); });
  const auto releaser_id = releaser.get_id();
  releaser.join();
  EXPECT_EQ(ran_on, releaser_id);
}

TEST(ExitHoldsTest, HoldsTakenWhileWaitingExtendTheWait) {
  ExitHolds holds;
  auto first = holds.hold();
  int runs = 0;
  holds.when_free([&] { ++runs; });
  auto later = holds.hold();  // work that started finishing as the exit began
  first.reset();
  EXPECT_EQ(runs, 0);
  later.reset();
  EXPECT_EQ(runs, 1);
}

TEST(ExitHoldsTest, CancelledRequestNeverRunsAndHoldsMayOutliveTheirOwner) {
  int runs = 0;
  ExitHolds::Hold survivor;
  {
    ExitHolds holds;
    survivor = holds.hold();
    auto other = holds.hold();
    holds.when_free([&] { ++runs; });
    holds.cancel();
    other.reset();
    // A request made after cancel must stay silent too, even though survivor is released later.
    holds.when_free([&] { ++runs; });
  }
  survivor.reset();  // after the owner is gone
  EXPECT_EQ(runs, 0);
}

TEST(ExitHoldsTest, RunsExactlyOnceWhenHoldsAreReleasedOnManyThreadsAtOnce) {
  for (int round = 0; round < 50; ++round) {
    ExitHolds holds;
    std::vector<ExitHolds::Hold> taken;
    for (int i = 0; i < 8; ++i) taken.push_back(holds.hold());
    std::atomic<int> runs = 0;
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (auto& hold : taken) {
      threads.emplace_back([&go, h = std::move(hold)]() mutable {
        while (!go) std::this_thread::yield();
        h.reset();
      });
    }
    go = true;
    // This races with the eight releases: the callback runs here if they have finished, otherwise
    // on a releasing thread, hence the atomic counter.
    holds.when_free([&] { ++runs; });
    for (auto& t : threads) t.join();
    ASSERT_EQ(runs, 1) << "round " << round;
  }
}

}  // namespace
}  // namespace lumaquill::shell
