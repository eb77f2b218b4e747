/*
 * Runs tasks on a fixed set of threads that share one queue under one mutex. A task enters through
 * spawn, which wakes one worker, and work takes it off the queue and runs it after unlocking, so
 * tasks can overlap and can spawn others. The destructor sets the stop flag and then waits for the
 * tasks already running.
 */
#include "shell/core/async_runtime.h"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <string>

#include "base/usable_cpus.h"
#include "shell/core/logging.h"

namespace lumaquill::shell {

AsyncRuntime::AsyncRuntime(unsigned workers, std::string name, std::size_t max_waiting)
    : max_waiting_(max_waiting) {
  if (workers == 0) workers = std::max(4u, usable_cpus());
  threads_.reserve(workers);
  for (unsigned i = 0; i < workers; ++i) {
    threads_.emplace_back([this, i, name] {
      const std::string thread_name = name + "-" + std::to_string(i);
      pthread_setname_np(pthread_self(), thread_name.c_str());
      work();
    });
  }
}

AsyncRuntime::~AsyncRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

bool AsyncRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    // The bound counts tasks still in the queue, not those a worker has already taken.
    if (stopping_ || queue_.size() >= max_waiting_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void AsyncRuntime::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Tested before the queue is touched, because the wait also ends on stopping_ with an empty
      // queue.
      if (stopping_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    // A task that throws must not take the program with it; its call, if any, stays unanswered.
    try {
      task();
    } catch (const std::exception& e) {
      logger("lumaquill::shell::async_runtime")->error("a task failed: {}", e.what());
    } catch (...) {
      logger("lumaquill::shell::async_runtime")->error("a task failed");
    }
  }
}

}  // namespace lumaquill::shell
