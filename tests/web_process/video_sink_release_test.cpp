#include "web_process/video_sink_release.h"

#include <glib-object.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "base/glib_ptr.h"
#include "web_process/stand_in_bin.h"

namespace lumaquill::web_process {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::bin_type;

// The engine's video sink as the watch finds it: its type's name and its two signals.
struct Sink {
  GObject parent;
};
struct SinkClass {
  GObjectClass parent;
};

GType sink_type() {
  static GType type = [] {
    return g_type_register_static_simple(
        G_TYPE_OBJECT, "WebKitVideoSink", sizeof(SinkClass),
        [](gpointer klass, gpointer) {
          g_signal_new("repaint-requested", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                       nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_POINTER);
          g_signal_new("repaint-cancelled", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                       nullptr, nullptr, G_TYPE_NONE, 0);
        },
        sizeof(Sink), nullptr, GTypeFlags(0));
  }();
  return type;
}

// The engine's player as its sink's handlers behave: a frame waits until the page has drawn it
// or a wake-up comes, and a wake-up given before the wait began is lost. A wait gives up after
// a few seconds, so that a test of a lost wake-up fails instead of hanging.
struct Player {
  std::mutex lock;
  std::condition_variable drawn;
  bool woken = false;
  bool waiting = false;

  static void on_frame(GObject*, gpointer, gpointer data) {
    auto* self = static_cast<Player*>(data);
    std::unique_lock held(self->lock);
    self->woken = false;
    self->waiting = true;
    self->drawn.wait_for(held, 5s, [self] { return self->woken; });
    self->waiting = false;
  }
  static void on_wake(GObject*, gpointer data) {
    auto* self = static_cast<Player*>(data);
    std::lock_guard held(self->lock);
    self->woken = true;
    self->drawn.notify_all();
  }
  bool is_waiting() {
    std::lock_guard held(lock);
    return waiting;
  }
};

constexpr auto kLimit = 150ms;

// A sink made as the engine makes it (its handlers first), then put in a bin.
GObjectPtr<GObject> engine_sink(Player& player, GObject* bin) {
  GObjectPtr<GObject> sink(G_OBJECT(g_object_new(sink_type(), nullptr)));
  g_signal_connect(sink.get(), "repaint-requested", G_CALLBACK(&Player::on_frame), &player);
  g_signal_connect(sink.get(), "repaint-cancelled", G_CALLBACK(&Player::on_wake), &player);
  g_signal_emit_by_name(bin, "element-added", sink.get());
  return sink;
}

void start_watch() {
  g_type_class_ref(bin_type());
  g_type_class_ref(sink_type());
  ASSERT_TRUE(watch_engine_video_sinks({.limit = kLimit}));
}

// The frame on the sink's streaming thread; how long the engine's handler held it.
std::future<Clock::duration> frame_on_its_thread(GObject* sink) {
  return std::async(std::launch::async, [sink] {
    const auto start = Clock::now();
    g_signal_emit_by_name(sink, "repaint-requested", nullptr);
    return Clock::now() - start;
  });
}

TEST(VideoSinkRelease, WaitsForGStreamersBinsThenWatchesOnce) {
  if (g_type_from_name("GstBin") == 0) {
    EXPECT_FALSE(watch_engine_video_sinks({.limit = kLimit}));
  }
  start_watch();
  EXPECT_TRUE(watch_engine_video_sinks({.limit = kLimit}));
}

TEST(VideoSinkRelease, AWaitWhoseWakeUpWasLostIsWokenAfterTheLimit) {
  start_watch();
  const GObjectPtr<GObject> bin(G_OBJECT(g_object_new(bin_type(), nullptr)));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Player player;
    const auto sink = engine_sink(player, bin.get());
    const long before = released_sink_waits();
    // The seek's wake-up comes before the streaming thread waits: the engine loses it.
    g_signal_emit_by_name(sink.get(), "repaint-cancelled");
    auto frame = frame_on_its_thread(sink.get());
    ASSERT_EQ(frame.wait_for(3s), std::future_status::ready) << "the frame still waits";
    const auto held = frame.get();
    EXPECT_GE(held, kLimit);
    EXPECT_LT(held, kLimit + 2s);
    EXPECT_EQ(released_sink_waits(), before + 1);
  }
}

TEST(VideoSinkRelease, FramesDrawnInTimeAndOtherElementsAreLeftAlone) {
  start_watch();
  const GObjectPtr<GObject> bin(G_OBJECT(g_object_new(bin_type(), nullptr)));
  Player player;
  const auto sink = engine_sink(player, bin.get());
  // Another element with the same signals but not the engine's sink: never woken by the watch.
  Player other_player;
  const GObjectPtr<GObject> other(G_OBJECT(g_object_new(sink_type(), nullptr)));
  g_signal_connect(other.get(), "repaint-requested", G_CALLBACK(&Player::on_frame), &other_player);
  g_signal_connect(other.get(), "repaint-cancelled", G_CALLBACK(&Player::on_wake), &other_player);
  const long before = released_sink_waits();
  for (int frame_number = 0; frame_number < 5; ++frame_number) {
    auto frame = frame_on_its_thread(sink.get());
    // The page draws each frame well within the limit.
    while (!player.is_waiting()) std::this_thread::yield();
    std::this_thread::sleep_for(10ms);
    Player::on_wake(sink.get(), &player);
    ASSERT_EQ(frame.wait_for(3s), std::future_status::ready);
  }
  auto unwatched = frame_on_its_thread(other.get());
  EXPECT_EQ(unwatched.wait_for(kLimit * 3), std::future_status::timeout);
  Player::on_wake(other.get(), &other_player);
  ASSERT_EQ(unwatched.wait_for(3s), std::future_status::ready);
  EXPECT_EQ(released_sink_waits(), before);
}

}  // namespace
}  // namespace lumaquill::web_process
