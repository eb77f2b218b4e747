#include "audio/voiceover/spool_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace lumaquill::audio::voiceover {

std::vector<std::filesystem::path> spool_folders() {
  // The runtime folder and often /tmp live in memory; /var/tmp is on disk.
  std::vector<std::filesystem::path> folders;
  if (const char* chosen = std::getenv("TMPDIR"); chosen && chosen[0] == '/') {
    folders.emplace_back(chosen);
  }
  folders.emplace_back("/var/tmp");
  folders.emplace_back("/tmp");
  return folders;
}

Result<UniqueFd> open_spool_file(const std::vector<std::filesystem::path>& folders) {
  std::string error = "no folder for the voice-over's samples";
  for (const auto& folder : folders) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return UniqueFd(fd);
    // File systems without unnamed files: a named one, unnamed at once.
    std::string pattern = (folder / "lq-voiceover-XXXXXX").string();
    const int named = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (named >= 0) {
      ::unlink(pattern.c_str());
      return UniqueFd(named);
    }
    error = folder.string() + ": " + std::generic_category().message(errno);
  }
  return Error{error};
}

}  // namespace lumaquill::audio::voiceover
