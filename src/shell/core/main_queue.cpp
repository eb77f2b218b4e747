/*
 * Carries work from other threads to the GLib main loop. post appends to a queue and schedules one
 * source for it; drain swaps the queue out under the lock and runs the batch. post_after gives
 * delayed work its own timer, and fire hands it to post when due.
 */
#include "shell/core/main_queue.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>

namespace lumaquill::shell {

MainQueue::~MainQueue() { close(); }

void MainQueue::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  queue_.push_back(std::move(work));
  if (!scheduled_) {
    scheduled_ = true;
    source_ = g_idle_add_full(G_PRIORITY_DEFAULT, reinterpret_cast<GSourceFunc>(&MainQueue::drain),
                              this, nullptr);
  }
}

struct MainQueue::Delayed {
  MainQueue* queue;
  std::function<void()> work;
  unsigned source = 0;
};

void MainQueue::post_after(std::chrono::milliseconds delay, std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  auto* delayed = new Delayed{this, std::move(work)};
  // The id is stored while the lock is held, and fire takes the same lock before reading it, so a
  // timer due at once still finds it set.
  delayed->source = g_timeout_add_full(G_PRIORITY_DEFAULT,
                                       static_cast<guint>(std::max<std::int64_t>(0, delay.count())),
                                       reinterpret_cast<GSourceFunc>(&MainQueue::fire), delayed,
                                       [](gpointer d) { delete static_cast<Delayed*>(d); });
  timers_.insert(delayed->source);
}

int MainQueue::fire(void* d) {
  auto* delayed = static_cast<Delayed*>(d);
  MainQueue* q = delayed->queue;
  {
    std::lock_guard lock(q->mutex_);
    q->timers_.erase(delayed->source);
  }
  // Through the queue, so it keeps its place among work posted meanwhile.
  q->post(std::move(delayed->work));
  return G_SOURCE_REMOVE;
}

void MainQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
  // Removing a timer also runs its destroy function, which frees the Delayed.
  for (const unsigned timer : timers_) g_source_remove(timer);
  timers_.clear();
  if (scheduled_ && source_ != 0) g_source_remove(source_);
  scheduled_ = false;
  source_ = 0;
}

int MainQueue::drain(void* self) {
  auto* q = static_cast<MainQueue*>(self);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(q->mutex_);
    batch.swap(q->queue_);
    q->scheduled_ = false;
    q->source_ = 0;
  }
  // Run without the lock, so work can call post; what it adds goes to a new batch with its own
  // source.
  for (auto& work : batch) work();
  return G_SOURCE_REMOVE;
}

}  // namespace lumaquill::shell
