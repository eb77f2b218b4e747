#include "tracking/tracking_writer.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "tracking/tracking_file.h"

namespace lumaquill::tracking {
namespace {

using Clock = std::chrono::steady_clock;

// How much a crash may cost at most: whatever arrived in the last second, or 64 KiB of text.
constexpr auto kFlushInterval = std::chrono::seconds(1);
constexpr std::size_t kFlushBytes = 64 * 1024;

std::string system_text(int error) { return std::system_category().message(error); }

std::string path_text(const std::filesystem::path& path) { return to_valid_utf8(path.native()); }

// Writes all of `text`; the system's error text when that fails.
std::optional<std::string> write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_text(errno);
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<TrackingWriter> TrackingWriter::start(
    std::filesystem::path path, std::optional<platform::CaptureContext> context, Console& console,
    std::size_t queue_capacity) {
  std::shared_ptr<TrackingWriter> writer(
      new TrackingWriter(std::move(path), std::move(context), console, queue_capacity));
  writer->thread_ = std::thread([raw = writer.get()] { raw->run(); });
  return writer;
}

TrackingWriter::TrackingWriter(std::filesystem::path path,
                               std::optional<platform::CaptureContext> context, Console& console,
                               std::size_t queue_capacity)
    : path_(std::move(path)),
      context_(std::move(context)),
      console_(console),
      queue_(queue_capacity) {}

TrackingWriter::~TrackingWriter() {
  finish();
  if (thread_.joinable()) thread_.join();
}

bool TrackingWriter::push(TrackingEvent event) { return queue_.push(std::move(event)); }

void TrackingWriter::finish() {
  if (end_requested_.exchange(true)) return;
  queue_.close();
}

void TrackingWriter::cancel() {
  if (end_requested_.exchange(true)) return;
  // Set before the queue closes, so the thread sees it once it sees the end.
  cancelled_.store(true);
  queue_.close();
}

bool TrackingWriter::wait_finished(std::chrono::milliseconds timeout) {
  std::unique_lock lock(done_mutex_);
  return done_changed_.wait_for(lock, timeout, [this] { return done_.load(); });
}

void TrackingWriter::run() {
  pthread_setname_np(pthread_self(), "rec-tracking");
  write_file();
  console_.out("Tracking writer finished\n");
  {
    std::lock_guard lock(done_mutex_);
    done_.store(true);
  }
  done_changed_.notify_all();
}

void TrackingWriter::write_file() {
  if (cancelled_.load()) return;
  std::filesystem::path part = path_;
  part += ".part";
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    console_.err("Failed to create tracking file: " + system_text(errno) + "\n");
    queue_.close();  // nothing more will be written: refuse events instead of queueing them
    return;
  }
  const auto give_up = [&](std::string_view line) {
    if (!line.empty()) console_.err(line);
    queue_.close();
    ::close(fd);
    ::unlink(part.c_str());
  };
  const auto write_failed = [&](const std::string& why) {
    give_up("Failed to write tracking file " + path_text(part) + ": " + why + "\n");
  };

  std::string buffer = tracking_file_head(context_);
  bool first = true;
  auto last_flush = Clock::now();
  std::vector<TrackingEvent> batch;
  for (bool closed = false; !closed;) {
    // With nothing buffered there is nothing to lose, so no reason to wake up.
    std::optional<Clock::time_point> deadline;
    if (!buffer.empty()) deadline = last_flush + kFlushInterval;
    closed = queue_.take(batch, deadline);
    if (cancelled_.load()) return give_up("");
    for (const TrackingEvent& event : batch) {
      buffer += tracking_event_separator(first);
      buffer += tracking_event_text(event);
      first = false;
    }
    batch.clear();
    const auto now = Clock::now();
    if (!closed && (buffer.size() >= kFlushBytes || now >= last_flush + kFlushInterval)) {
      if (auto failed = write_all(fd, buffer)) return write_failed(*failed);
      buffer.clear();
      last_flush = now;
    }
  }
  buffer += tracking_file_tail(!first);
  if (auto failed = write_all(fd, buffer)) return write_failed(*failed);
  if (::close(fd) < 0) {
    const std::string why = system_text(errno);
    console_.err("Failed to write tracking file " + path_text(part) + ": " + why + "\n");
    ::unlink(part.c_str());
    return;
  }
  if (::rename(part.c_str(), path_.c_str()) < 0) {
    const std::string why = system_text(errno);
    console_.err("Failed to rename tracking file " + path_text(part) + " to " + path_text(path_) +
                 ": " + why + "\n");
    ::unlink(part.c_str());
  }
}

}  // namespace lumaquill::tracking
