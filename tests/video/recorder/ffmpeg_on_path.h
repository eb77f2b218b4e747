#pragma once

// FFmpeg for the tests that run it: the one on PATH.

#include "base/result.h"
#include "platform/process/child_process.h"

namespace lumaquill::testing {

inline Result<platform::process::Command> ffmpeg_on_path() {
  const auto found = platform::process::find_on_path("ffmpeg");
  if (!found) return Error{"ffmpeg is not on PATH"};
  platform::process::Command c;
  c.program = *found;
  return c;
}

}  // namespace lumaquill::testing
