#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/files/fs_scope.h"
#include "platform/files/protected_paths.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace lumaquill::platform::testing_support {

// A home whose key folder holds a secret, and an allowed folder in which `race` (a real folder
// with a harmless file of the same name) and `swap` (a link to the key folder) trade places
// over and over on a thread of their own, as a local attacker would do between a check and an
// open.
class LinkSwapTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kSecret = "SECRET KEY MATERIAL";
  static constexpr std::string_view kDecoy = "harmless";

  void SetUp() override {
    keys_ = root_ / "home" / ".ssh";
    allowed_ = root_ / "home" / "allowed";
    std::filesystem::create_directories(keys_);
    std::filesystem::create_directories(allowed_ / "race");
    std::ofstream(keys_ / "id_rsa") << kSecret;
    std::ofstream(keys_ / "known_hosts") << kSecret;
    std::ofstream(allowed_ / "race" / "id_rsa") << kDecoy;
    std::filesystem::create_directory_symlink(keys_, allowed_ / "swap");
    home_.emplace("HOME", (root_ / "home").string());
    config_.emplace("XDG_CONFIG_HOME", (root_ / "home" / ".config").string());
    scope_ = PathScope({"**"}, protected_path_patterns());
  }

  void TearDown() override { stop_swapping(); }

  void start_swapping() {
    swapper_ = std::thread([this] {
      const std::string a = (allowed_ / "race").string(), b = (allowed_ / "swap").string();
      while (!stop_.load(std::memory_order_relaxed)) {
        if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
          swaps_.fetch_add(1, std::memory_order_relaxed);
        }
      }
    });
    // Calls start only once the places really trade.
    while (swaps_.load() < 100) std::this_thread::yield();
  }

  // Stops the swapping; the number of exchanges made, so a test can tell it raced at all.
  long stop_swapping() {
    stop_ = true;
    if (swapper_.joinable()) swapper_.join();
    return swaps_.load();
  }

  // The names in the key folder: only the two put there by the fixture, whatever was called.
  std::set<std::string> key_folder_names() const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(keys_)) {
      names.insert(e.path().filename().string());
    }
    return names;
  }
  static std::set<std::string> fixture_key_names() { return {"id_rsa", "known_hosts"}; }

  lumaquill::testing::TempFolder folder_{"lq-swap"};
  const std::filesystem::path root_ = folder_.path();
  std::filesystem::path keys_, allowed_;
  std::optional<lumaquill::testing::ScopedEnv> home_, config_;
  PathScope scope_;

 private:
  std::thread swapper_;
  std::atomic<bool> stop_{false};
  std::atomic<long> swaps_{0};
};

}  // namespace lumaquill::platform::testing_support
