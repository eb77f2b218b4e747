/*
 * Sends log records to standard output, a size-limited file and the web views, laid out alike.
 * Logging::install builds the sinks and hands them to install_log_sinks. Console and file reach
 * format_log_line through LineFormatter, while WebviewSink calls it directly. The file sink tracks
 * its size in memory and replaces the file when a record would not fit. A failure to open the file
 * leaves the other two targets in use.
 */
#include "shell/core/logging.h"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <ctime>
#include <system_error>
#include <vector>

#include "base/logging.h"
#include "base/utf8.h"

namespace lumaquill::shell {
namespace {

std::string_view level_name(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return "TRACE";
    case spdlog::level::debug:
      return "DEBUG";
    case spdlog::level::info:
      return "INFO";
    case spdlog::level::warn:
      return "WARN";
    // Critical records have no name of their own and are shown as ERROR too.
    default:
      return "ERROR";
  }
}

std::string_view payload(const spdlog::details::log_msg& msg) {
  return {msg.payload.data(), msg.payload.size()};
}

// Formats with our own line layout; the sinks call it directly so spdlog's pattern is unused.
class LineFormatter final : public spdlog::formatter {
 public:
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    const std::string line = format_log_line(msg);
    dest.append(line.data(), line.data() + line.size());
  }
  // The formatter holds no state, so a new one serves as a copy.
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>();
  }
};

}  // namespace

int webview_level(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace:
      return 1;
    case spdlog::level::debug:
      return 2;
    case spdlog::level::info:
      return 3;
    case spdlog::level::warn:
      return 4;
    // err and critical both become 5, the highest number the views receive.
    default:
      return 5;
  }
}

std::string format_log_line(const spdlog::details::log_msg& msg) {
  const std::time_t t = std::chrono::system_clock::to_time_t(msg.time);
  std::tm local{};
  // The reentrant form is needed because sinks with separate mutexes can format on different
  // threads at the same time.
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &local);
  std::string line = stamp;
  line += '[';
  line.append(msg.logger_name.data(), msg.logger_name.size());
  line += "][";
  line += level_name(msg.level);
  line += "] ";
  line += to_valid_utf8(payload(msg));
  line += '\n';
  return line;
}

KeepOneFileSink::KeepOneFileSink(std::filesystem::path path, std::uintmax_t max_size)
    : path_(std::move(path)), max_size_(max_size) {
  set_formatter(std::make_unique<LineFormatter>());
  std::error_code ec;
  // A missing file sets `ec`; the size is then ignored and fopen below creates the file.
  const auto existing = std::filesystem::file_size(path_, ec);
  if (!ec && existing >= max_size_) {
    start_anew();
    return;
  }
  // Append mode keeps the records of earlier runs, which is why size_ starts from the existing
  // length.
  file_ = std::fopen(path_.c_str(), "ab");
  if (file_ == nullptr) throw spdlog::spdlog_ex("cannot open log file " + path_.string(), errno);
  size_ = ec ? 0 : existing;
}

KeepOneFileSink::~KeepOneFileSink() {
  if (file_ != nullptr) std::fclose(file_);
}

void KeepOneFileSink::start_anew() {
  if (file_ != nullptr) std::fclose(file_);
  std::error_code ec;
  std::filesystem::remove(path_, ec);
  // "wb" truncates, so size_ is rightly 0 even if the removal before it failed.
  file_ = std::fopen(path_.c_str(), "wb");
  if (file_ == nullptr) throw spdlog::spdlog_ex("cannot open log file " + path_.string(), errno);
  size_ = 0;
}

void KeepOneFileSink::sink_it_(const spdlog::details::log_msg& msg) {
  spdlog::memory_buf_t buf;
  formatter_->format(msg, buf);
  // An empty file takes a record of any length, since starting anew would gain nothing. With a
  // limit of 100, a size of 90 and a record of 20, the file restarts and ends at 20.
  if (size_ > 0 && size_ + buf.size() > max_size_) start_anew();
  std::fwrite(buf.data(), 1, buf.size(), file_);
  // Flushed per record so that the file survives a crash of the process.
  std::fflush(file_);
  size_ += buf.size();
}

void KeepOneFileSink::flush_() { std::fflush(file_); }

void WebviewSink::sink_it_(const spdlog::details::log_msg& msg) {
  std::string line = format_log_line(msg);
  line.pop_back();  // the line feed
  emit_(webview_level(msg.level), line);
}

namespace {

// The log file's sink, or why there is none.
Result<spdlog::sink_ptr> open_file_sink(const LogSettings& settings) {
  std::error_code ec;
  std::filesystem::create_directories(settings.folder, ec);
  if (ec) {
    return Error{"cannot create the log folder " + settings.folder.string() + ": " + ec.message()};
  }
  try {
    // The sink's constructor reports failure by throwing; here that becomes an Error, so install
    // can carry on without the file.
    return std::make_shared<KeepOneFileSink>(settings.folder / settings.file_name,
                                             settings.max_file_size);
  } catch (const spdlog::spdlog_ex& e) {
    return Error{e.what()};
  }
}

}  // namespace

Result<void> Logging::install(const LogSettings& settings, WebviewSink::Emit emit) {
  std::vector<spdlog::sink_ptr> sinks;
  auto console = std::make_shared<spdlog::sinks::stdout_sink_mt>();
  console->set_formatter(std::make_unique<LineFormatter>());
  sinks.push_back(console);
  auto file = open_file_sink(settings);
  if (file) sinks.push_back(*file);
  sinks.push_back(std::make_shared<WebviewSink>(std::move(emit)));
  install_log_sinks(std::move(sinks), settings.level);

  if (file) return Ok{};
  // Logged after install_log_sinks, so that the warning goes through the sinks just installed.
  logger("lumaquill::shell::logging")->warn("logging without a log file: {}", file.error());
  return Error{std::move(file).error()};
}

}  // namespace lumaquill::shell
