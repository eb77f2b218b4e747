#pragma once

#include <memory>
#include <stop_token>

#include "platform/frames/frame_source.h"
#include "shell/core/app.h"

namespace lumaquill::commands::recording {

// The two windows of a recording: the frame `record_overlay` around an area being recorded and
// the controls pill `record_controls`. Each belongs to one recording and is made on the main
// thread only while that recording runs, so a stop, however early, leaves neither behind.
class RecordingWindows {
 public:
  explicit RecordingWindows(shell::App& app) : app_(app) {}

  // Any thread, as a recording starts: removes leftovers, then makes the frame (area targets)
  // around `target`'s rectangle and the hidden pill on the monitor that holds it. `ended` is the
  // recording's stop.
  void open(const platform::ResolvedTarget& target, std::stop_token ended);
  // Any thread: the warm-up is over, so the pill shows, now or as soon as it exists.
  void confirm();
  // Any thread: both windows go, if they exist.
  void close();

 private:
  struct Session;
  void open_frame(const std::shared_ptr<Session>& session, platform::Rect area);
  void open_controls(const std::shared_ptr<Session>& session, platform::Rect recorded);
  void place_frame(const std::shared_ptr<Session>& session, int round);

  shell::App& app_;
  // The recording whose windows these are; read and written on the main thread only.
  std::shared_ptr<Session> current_;
};

}  // namespace lumaquill::commands::recording
