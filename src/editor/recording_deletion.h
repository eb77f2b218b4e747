#pragma once

#include <string>

#include "base/console.h"
#include "base/result.h"
#include "platform/files/fs_scope.h"

namespace lumaquill::editor {

// A recording's files; an empty path means the recording has none of that kind.
struct RecordingFiles {
  std::string video;
  std::string system_audio;
  std::string microphone_audio;
  std::string tracking;
};

// Deletes each file, reporting it on `console`, and goes on past failures. A file already gone
// is fine; the other failures come back joined in one text. Only the recording's own files are
// deleted: each must bear the recorder's name for its kind, all the same time stamp, all in one
// folder, none where `scope` refuses; otherwise nothing at all is deleted and the refusal is the
// error.
Result<void> delete_recording_files(const platform::PathScope& scope, const RecordingFiles& files,
                                    Console& console);

}  // namespace lumaquill::editor
