#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"

namespace lumaquill::testing {

// Keeps every line it is given, for a test to read after the writer thread has ended.
class RecordingConsole final : public Console {
 public:
  void out(std::string_view line) override {
    std::lock_guard lock(mutex_);
    out_.emplace_back(line);
  }
  void err(std::string_view line) override {
    std::lock_guard lock(mutex_);
    err_.emplace_back(line);
  }
  std::vector<std::string> out_lines() {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::vector<std::string> err_lines() {
    std::lock_guard lock(mutex_);
    return err_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> out_;
  std::vector<std::string> err_;
};

}  // namespace lumaquill::testing
