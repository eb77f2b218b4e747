#pragma once

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/logging.h"
#include "base/result.h"

namespace lumaquill::shell {

// Numeric levels as the web views receive them: 1 trace ... 5 error.
int webview_level(spdlog::level::level_enum level);

// "[date][time][target][LEVEL] message" with the message made valid UTF-8.
std::string format_log_line(const spdlog::details::log_msg& msg);

// A log file that is deleted and started anew when the next record would take it past
// `max_size`; no older files are kept. A file already at the limit when opened starts anew.
class KeepOneFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  KeepOneFileSink(std::filesystem::path path, std::uintmax_t max_size);
  ~KeepOneFileSink() override;
  std::uintmax_t current_size() const { return size_; }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override;

 private:
  void start_anew();

  std::filesystem::path path_;
  std::uintmax_t max_size_;
  std::uintmax_t size_ = 0;
  std::FILE* file_ = nullptr;
};

// Hands every record to the web views as the "log://log" event.
class WebviewSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  using Emit = std::function<void(int level, const std::string& message)>;
  explicit WebviewSink(Emit emit) : emit_(std::move(emit)) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  Emit emit_;
};

struct LogSettings {
  std::filesystem::path folder;
  std::string file_name;  // "<product>.log"
  std::uintmax_t max_file_size = 2'097'152;
  spdlog::level::level_enum level = spdlog::level::info;
};

// The program's log sinks, plugged into the loggers of base/logging.h.
class Logging {
 public:
  // Targets, in order: standard output, the log file, the web views (through `emit`).
  // Creates the log folder. When the folder or file cannot be opened the other targets still
  // work and one warning says why; the same reason is the error returned.
  static Result<void> install(const LogSettings& settings, WebviewSink::Emit emit);
};

}  // namespace lumaquill::shell
