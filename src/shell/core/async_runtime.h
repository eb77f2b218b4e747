#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumaquill::shell {

// A pool of worker threads for detached tasks (the asynchronous commands and background work).
// Workers end when the runtime is destroyed; tasks still queued then are dropped.
class AsyncRuntime {
 public:
  explicit AsyncRuntime(unsigned workers = 0);  // 0: one per core, at least 4
  ~AsyncRuntime();
  AsyncRuntime(const AsyncRuntime&) = delete;
  AsyncRuntime& operator=(const AsyncRuntime&) = delete;

  void spawn(std::function<void()> task);
  unsigned worker_count() const { return static_cast<unsigned>(threads_.size()); }

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lumaquill::shell
