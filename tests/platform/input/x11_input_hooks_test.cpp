/*
 * Runs the input hooks against a real X server, and also checks the error they give when there is
 * none. The main test opens a second connection, fakes pointer input through XTest and waits for
 * the matching events to reach the callback. The callback and the test share a list of events
 * guarded by a mutex, with a condition variable to signal each arrival.
 */
#include "platform/input/x11_input_hooks.h"

// Before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "scoped_env.h"

namespace lumaquill::platform {
namespace {

TEST(X11InputHooks, WithoutADisplayTheStartFails) {
  testing::ScopedEnv display("DISPLAY", std::nullopt);
  auto hooks = make_x11_input_hooks();
  const auto started = hooks->start([](const InputEvent&) {});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "cannot open the X display");
}

// Events from another client reach the callback, and destroying the hooks ends their thread.
TEST(X11InputHooks, ReportOtherClientsPointerEvents) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<InputEvent> seen;
  const auto has = [&](const InputEvent& wanted) {
    return std::find(seen.begin(), seen.end(), wanted) != seen.end();
  };
  // Declared after the mutex, the condition variable and the list, so an early return from a
  // failed assertion destroys the hooks before what their callback refers to.
  auto hooks = make_x11_input_hooks();
  const auto started = hooks->start([&](const InputEvent& event) {
    std::lock_guard lock(mutex);
    seen.push_back(event);
    arrived.notify_all();
  });
  ASSERT_TRUE(started) << started.error();

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  // Somewhere the pointer is not yet, so that the server reports a motion.
  XTestFakeMotionEvent(display, -1, 7, 9, CurrentTime);
  XTestFakeMotionEvent(display, -1, 123, 45, CurrentTime);
  XTestFakeButtonEvent(display, 8, True, CurrentTime);
  XTestFakeButtonEvent(display, 8, False, CurrentTime);
  // Requests are buffered in the client; this sends them and waits until the server has handled
  // them, before the connection closes.
  XSync(display, False);
  XCloseDisplay(display);

  const std::vector<InputEvent> wanted{ButtonChange{"Unknown(1)", true},
                                       ButtonChange{"Unknown(1)", false}};
  // The predicate is checked before the first wait, so events that came earlier still count.
  std::unique_lock lock(mutex);
  EXPECT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] {
    const bool moved = std::any_of(seen.begin(), seen.end(), [](const InputEvent& event) {
      const auto* move = std::get_if<PointerMove>(&event);
      return move && move->x == 123 && move->y == 45;
    });
    return moved && has(wanted[0]) && has(wanted[1]);
  }));
  // The lock is let go first, so that a callback waiting for it can finish while the hooks shut
  // down.
  lock.unlock();
  hooks.reset();
}

}  // namespace
}  // namespace lumaquill::platform
