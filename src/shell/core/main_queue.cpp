#include "shell/core/main_queue.h"

#include <glib.h>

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

void MainQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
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
  for (auto& work : batch) work();
  return G_SOURCE_REMOVE;
}

}  // namespace lumaquill::shell
