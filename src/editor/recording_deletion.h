#pragma once

#include <string>

#include "base/console.h"
#include "base/result.h"

namespace lumaquill::editor {

// A recording's files; an empty path means the recording has none of that kind.
struct RecordingFiles {
  std::string video;
  std::string system_audio;
  std::string microphone_audio;
  std::string tracking;
};

// Deletes each file, reporting it on `console`, and goes on past failures. A file already gone
// is fine; the other failures come back joined in one text.
Result<void> delete_recording_files(const RecordingFiles& files, Console& console);

}  // namespace lumaquill::editor
