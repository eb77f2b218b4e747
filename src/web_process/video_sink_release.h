#pragma once

// Without the compositing renderer, WebKit's video sink hands each frame to the page's thread
// and its streaming thread waits until that thread has drawn it. A seek or a pause made by the
// page's thread first wakes that wait ("repaint-cancelled") and then waits for the streaming
// thread. When the streaming thread reaches its wait just after the wake-up was given, both
// threads wait on each other for good: the editor's page froze and only the end of its web
// process got it out. This watch notes when each sink's streaming thread enters and leaves the
// engine's wait, and gives a wait that lasts past a limit the wake-up again from a thread of its
// own. A page that is only slow loses the drawing of that one frame. Only GObject is called: the
// sink's type and signals are found by name, so an engine without them is left as it is.

#include <chrono>

namespace lumaquill::web_process {

// Far longer than the page's thread takes to draw a frame on a busy machine, far shorter than
// a freeze a user waits out.
inline constexpr std::chrono::milliseconds kSinkDrawWaitLimit{500};

struct SinkReleaseOptions {
  std::chrono::milliseconds limit = kSinkDrawWaitLimit;
  // Test runs only: how long each frame's streaming thread pauses before the engine's wait, which
  // widens the window in which a seek's wake-up is lost.
  std::chrono::milliseconds delay_before_wait{0};
};

// Watches the engine's video sinks from now on, once GStreamer's bins exist in this process;
// false while they do not yet (call again later: each call after the first success does nothing).
bool watch_engine_video_sinks(const SinkReleaseOptions& options = {});

// How many waits were released since the process started.
long released_sink_waits();

}  // namespace lumaquill::web_process
