#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <set>

namespace lumaquill::shell {

// Work posted from any thread, run on the main loop strictly in the order it was posted
// (core events must reach each view in the order they were sent).
class MainQueue {
 public:
  ~MainQueue();
  void post(std::function<void()> work);
  // Posts `work` once `delay` has passed; dropped, like queued work, when the queue closes.
  void post_after(std::chrono::milliseconds delay, std::function<void()> work);
  void close();  // drops what is queued and refuses more

 private:
  static int drain(void* self);
  struct Delayed;
  static int fire(void* delayed);
  std::set<unsigned> timers_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool scheduled_ = false;
  bool closed_ = false;
  unsigned source_ = 0;
};

}  // namespace lumaquill::shell
