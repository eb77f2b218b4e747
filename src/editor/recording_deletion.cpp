#include "editor/recording_deletion.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

namespace lumaquill::editor {

Result<void> delete_recording_files(const RecordingFiles& files, Console& console) {
  const std::pair<const char*, const std::string*> labelled[] = {
      {"video", &files.video},
      {"system audio", &files.system_audio},
      {"microphone audio", &files.microphone_audio},
      {"tracking data", &files.tracking},
  };
  int deleted = 0;
  std::vector<std::string> failures;
  for (const auto& [label, path] : labelled) {
    if (path->empty()) continue;
    if (::unlink(path->c_str()) == 0) {
      ++deleted;
      console.out(std::string("Deleted ") + label + " file: " + *path + "\n");
      continue;
    }
    const int error = errno;
    if (error == ENOENT) {
      console.out(std::string(label) +
                  " file not found (may have been manually deleted): " + *path + "\n");
      continue;
    }
    std::string message =
        error == EACCES || error == EPERM
            ? std::string("Permission denied when deleting ") + label + " file: " + *path
            : std::string("Failed to delete ") + label + " file: " + *path + " - " +
                  std::system_category().message(error);
    console.err(message + "\n");
    failures.push_back(std::move(message));
  }
  if (!failures.empty()) {
    std::string joined;
    for (const auto& f : failures) joined += (joined.empty() ? "" : "; ") + f;
    return Error{"Failed to delete some files: " + joined};
  }
  console.out("Successfully deleted " + std::to_string(deleted) + " file(s)\n");
  return Ok{};
}

}  // namespace lumaquill::editor
