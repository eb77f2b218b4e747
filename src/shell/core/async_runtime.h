#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumaquill::shell {

// A pool of worker threads for detached tasks (the asynchronous commands and background work).
// Workers end when the runtime is destroyed; tasks still queued then are dropped.
class AsyncRuntime {
 public:
  // 0 workers: one per CPU the process may use, at least 4 (the tasks mostly wait on files and
  // children, so a narrow CPU budget still runs a few at once). The threads are named `name` and
  // their number; at most `max_waiting` tasks wait for a free one.
  explicit AsyncRuntime(unsigned workers = 0, std::string name = "async",
                        std::size_t max_waiting = SIZE_MAX);
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  // False, with the task dropped, when `max_waiting` tasks already wait or the runtime ends.
  bool spawn(std::function<void()> task);
  unsigned worker_count() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  const std::size_t max_waiting_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lumaquill::shell
