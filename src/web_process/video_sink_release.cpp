#include "web_process/video_sink_release.h"

#include <glib-object.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "web_process/bin_watch.h"

namespace lumaquill::web_process {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kEngineSink = "WebKitVideoSink";
constexpr const char* kFrameSignal = "repaint-requested";
constexpr const char* kWakeSignal = "repaint-cancelled";

// A streaming thread inside the engine's handler of a frame.
struct Wait {
  GObject* sink;
  Clock::time_point since;
};

// The process's one watch, shared by every sink's streaming thread (entering and leaving the
// engine's wait) and the thread that gives a long wait its wake-up. While that thread wakes a
// sink it holds the lock, and a woken streaming thread must take the lock to leave: so the
// sink, its pipeline and the engine's player behind the handler stay as they are meanwhile.
class SinkWatch {
 public:
  // Whether the engine's signals have the shape this watch knows; false leaves every sink alone.
  bool set_up(GType sink_type) {
    std::lock_guard lock(mutex_);
    if (hook_ != 0) return true;
    if (refused_) return false;
    const guint frame = g_signal_lookup(kFrameSignal, sink_type);
    const guint wake = g_signal_lookup(kWakeSignal, sink_type);
    GSignalQuery frame_query{}, wake_query{};
    if (frame != 0) g_signal_query(frame, &frame_query);
    if (wake != 0) g_signal_query(wake, &wake_query);
    if (frame == 0 || wake == 0 || (frame_query.signal_flags & G_SIGNAL_NO_HOOKS) != 0 ||
        frame_query.n_params != 1 || wake_query.n_params != 0 ||
        G_TYPE_FUNDAMENTAL(frame_query.return_type) != G_TYPE_NONE ||
        G_TYPE_FUNDAMENTAL(wake_query.return_type) != G_TYPE_NONE) {
      refused_ = true;
      return false;
    }
    hook_ = g_signal_add_emission_hook(frame, 0, &SinkWatch::on_frame, this, nullptr);
    return true;
  }

  void configure(const SinkReleaseOptions& options) {
    std::lock_guard lock(mutex_);
    options_ = options;
  }

  void add(GObject* sink) {
    std::unique_lock lock(mutex_);
    if (std::find(sinks_.begin(), sinks_.end(), sink) != sinks_.end()) return;
    sinks_.push_back(sink);
    g_object_weak_ref(sink, &SinkWatch::on_gone, this);
    g_signal_connect_after(sink, kFrameSignal, G_CALLBACK(&SinkWatch::on_frame_done), this);
    if (running_) return;
    if (thread_.joinable()) thread_.join();  // the last one ended with the last sink
    running_ = true;
    thread_ = std::thread([this] { run(); });
  }

  long released() const { return released_.load(std::memory_order_relaxed); }

 private:
  static gboolean on_frame(GSignalInvocationHint*, guint count, const GValue* params,
                           gpointer data) {
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&params[0])) return TRUE;
    static_cast<SinkWatch*>(data)->entered(static_cast<GObject*>(g_value_get_object(&params[0])));
    return TRUE;  // stays for every later frame
  }

  static void on_frame_done(GObject* sink, gpointer, gpointer data) {
    static_cast<SinkWatch*>(data)->left(sink);
  }

  static void on_gone(gpointer data, GObject* sink) { static_cast<SinkWatch*>(data)->gone(sink); }

  void entered(GObject* sink) {
    std::chrono::milliseconds delay{0};
    {
      std::lock_guard lock(mutex_);
      if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) return;
      waits_.push_back({sink, Clock::now()});
      delay = options_.delay_before_wait;
      wake_.notify_one();
    }
    if (delay.count() > 0) std::this_thread::sleep_for(delay);
  }

  void left(GObject* sink) {
    std::lock_guard lock(mutex_);
    const auto at = std::find_if(waits_.begin(), waits_.end(),
                                 [sink](const Wait& w) { return w.sink == sink; });
    if (at != waits_.end()) waits_.erase(at);
  }

  void gone(GObject* sink) {
    std::lock_guard lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
    waits_.erase(std::remove_if(waits_.begin(), waits_.end(),
                                [sink](const Wait& w) { return w.sink == sink; }),
                 waits_.end());
    wake_.notify_one();
  }

  // Ends once no sink is left; the next sink starts another.
  void run() {
    pthread_setname_np(pthread_self(), "lq-sink-watch");
    std::unique_lock lock(mutex_);
    while (!sinks_.empty()) {
      const auto now = Clock::now();
      std::optional<Clock::time_point> next;
      for (Wait& wait : waits_) {
        auto due = wait.since + options_.limit;
        if (now >= due) {
          released_.fetch_add(1, std::memory_order_relaxed);
          g_signal_emit_by_name(wait.sink, kWakeSignal);
          // Woken again a limit later if the engine waits on.
          wait.since = now;
          due = now + options_.limit;
        }
        next = next ? std::min(*next, due) : due;
      }
      if (next) {
        wake_.wait_until(lock, *next);
      } else {
        wake_.wait(lock);
      }
    }
    running_ = false;
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<GObject*> sinks_;
  std::vector<Wait> waits_;
  std::thread thread_;
  bool running_ = false;
  gulong hook_ = 0;
  bool refused_ = false;
  std::atomic<long> released_{0};
  SinkReleaseOptions options_;
};

// Lives as long as the process: its hooks and threads may run until the very end.
SinkWatch& sink_watch() {
  static auto* watch = new SinkWatch;
  return *watch;
}

gboolean on_element_added(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
  if (count < 2 || !G_VALUE_HOLDS_OBJECT(&params[1])) return TRUE;
  auto* element = static_cast<GObject*>(g_value_get_object(&params[1]));
  if (element == nullptr || std::strcmp(G_OBJECT_TYPE_NAME(element), kEngineSink) != 0) {
    return TRUE;
  }
  if (sink_watch().set_up(G_OBJECT_TYPE(element))) sink_watch().add(element);
  return TRUE;  // stays for every later sink
}

}  // namespace

bool watch_engine_video_sinks(const SinkReleaseOptions& options) {
  static std::atomic<bool> watching{false};
  return watch_bins_once(watching, on_element_added,
                         [&options] { sink_watch().configure(options); });
}

long released_sink_waits() { return sink_watch().released(); }

}  // namespace lumaquill::web_process
