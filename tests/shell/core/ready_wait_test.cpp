#include "shell/core/ready_wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumaquill::shell {
namespace {

using std::chrono::milliseconds;

struct Case {
  const char* what;
  std::vector<long> signs;  // ms from the start of the wait
  long shows_at;            // the first ms at which the wait is over
  bool at_longest;          // whether that end is the cap's
};

TEST(ReadyWaitTest, WaitsForAPageThatGetsOnAndShowsOneThatGoesQuiet) {
  const std::vector<Case> cases = {
      {"a page never heard from", {}, 5000, false},
      {"a slow page, each step within the quiet time", {900, 4800, 9500, 14000}, 19000, false},
      {"a page that goes quiet after its first steps", {300, 600}, 5600, false},
      {"a page heard from right up to the cap",
       {4000, 8000, 12000, 16000, 20000, 24000, 28000},
       30000,
       true},
      // A sign dated before the last one (two sources, queued) never shortens the wait.
      {"signs heard out of order", {4000, 3000}, 9000, false},
  };
  const auto start = ReadyWait::Clock::time_point{} + std::chrono::hours{1};
  for (const Case& c : cases) {
    ReadyWait wait{start, milliseconds{5000}, milliseconds{30000}};
    for (const long at : c.signs) {
      EXPECT_FALSE(wait.over(start + milliseconds{at})) << c.what << " at " << at;
      wait.heard(start + milliseconds{at}, "a stage");
    }
    EXPECT_EQ(wait.due(), start + milliseconds{c.shows_at}) << c.what;
    EXPECT_FALSE(wait.over(start + milliseconds{c.shows_at - 1})) << c.what;
    EXPECT_TRUE(wait.over(start + milliseconds{c.shows_at})) << c.what;
    EXPECT_EQ(wait.at_longest(start + milliseconds{c.shows_at}), c.at_longest) << c.what;
  }
}

TEST(ReadyWaitTest, NamesTheLastSignHeard) {
  const auto start = ReadyWait::Clock::time_point{};
  ReadyWait wait{start, milliseconds{5000}, milliseconds{30000}};
  EXPECT_EQ(wait.last_sign(), "the start");
  wait.heard(start + milliseconds{10}, "the load's commit");
  wait.heard(start + milliseconds{20}, "fonts");
  EXPECT_EQ(wait.last_sign(), "fonts");
}

}  // namespace
}  // namespace lumaquill::shell
