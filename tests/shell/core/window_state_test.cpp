/*
 * Checks that saved window placements survive a trip through text, that damaged text gives fewer
 * entries or none, and which window labels are left untracked. The parsing cases work on strings
 * alone, and the label test asks a store built on a path that need not exist.
 */
#include "shell/core/window_state.h"

#include <gtest/gtest.h>

#include <string>

namespace lumaquill::shell {
namespace {

TEST(WindowStateTest, FileRoundTripAndDamagedInput) {
  const std::map<std::string, WindowStateStore::Saved> windows = {
      {"main", {10, -20, 1280, 800, true}}};
  EXPECT_EQ(WindowStateStore::parse(WindowStateStore::serialize(windows)), windows);

  // The brackets balance, so depth alone makes the last case bad. There even the good main entry
  // is lost, whereas the plain wrong value 7 costs only its own entry.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  struct Case {
    std::string text;
    size_t entries;
  } cases[] = {
      {"", 0},
      {"not json", 0},
      {"[1,2]", 0},
      {R"({"main": {"x": 1, "y": 2, "width": 0, "height": 5}})", 0},  // no size: ignored
      {R"({"main": {"x": "a", "y": 2, "width": 3, "height": 5}})", 0},
      {R"({"main": {"x": 1, "y": 2, "width": 3, "height": 5}, "bad": 7})", 1},
      // Deeper than any JSON read may be: the whole file is damaged.
      {R"({"main": {"x": 1, "y": 2, "width": 3, "height": 5}, "bad": )" + deep + "}", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowStateStore::parse(c.text).size(), c.entries) << c.text;
}

TEST(WindowStateTest, ExcludedLabelsAreNotTracked) {
  const WindowStateStore store(
      "/nonexistent/state.json", 7,
      {"overlay", "capture_toolbar", "record_overlay", "record_controls", "region_overlay"});
  for (const char* label :
       {"overlay", "capture_toolbar", "record_overlay", "record_controls", "region_overlay"}) {
    EXPECT_FALSE(store.tracks(label)) << label;
  }
  EXPECT_TRUE(store.tracks("main"));
  EXPECT_TRUE(store.tracks("main2"));
}

}  // namespace
}  // namespace lumaquill::shell
