#include "video/recorder/active_recording.h"

#include <pthread.h>

#include <utility>

namespace lumaquill::video::recorder {

ActiveRecording::ActiveRecording(platform::RecordingSettings settings)
    : settings(std::move(settings)) {}

ActiveRecording::~ActiveRecording() {
  // The last holder may be a worker ending itself, or a stop that gave up on a stalled one.
  for (auto& thread : threads_) {
    if (thread.joinable()) thread.detach();
  }
}

int ActiveRecording::running_workers() {
  std::lock_guard lock(workers_mutex_);
  return running_;
}

bool ActiveRecording::wait_workers(std::chrono::milliseconds span) {
  std::unique_lock lock(workers_mutex_);
  return workers_done_.wait_for(lock, span, [this] { return running_ == 0; });
}

void ActiveRecording::release_workers() {
  std::vector<std::thread> threads;
  bool all_done = false;
  {
    std::lock_guard lock(workers_mutex_);
    threads.swap(threads_);
    all_done = running_ == 0;
  }
  for (auto& thread : threads) {
    if (all_done) {
      thread.join();
    } else {
      thread.detach();
    }
  }
}

void spawn_worker(const std::shared_ptr<ActiveRecording>& run, const char* name,
                  std::function<void()> body) {
  std::lock_guard lock(run->workers_mutex_);
  ++run->running_;
  try {
    run->threads_.emplace_back([run, name, body = std::move(body)] {
      pthread_setname_np(pthread_self(), name);
      body();
      std::lock_guard done(run->workers_mutex_);
      --run->running_;
      run->workers_done_.notify_all();
    });
  } catch (...) {
    --run->running_;
    throw;
  }
}

}  // namespace lumaquill::video::recorder
