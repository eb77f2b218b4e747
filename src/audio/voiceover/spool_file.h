#pragma once

// Where a voice-over take's samples wait until the take is written: on disk rather than in
// memory, so a long take costs no more memory than a short one.

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"

namespace lumaquill::audio::voiceover {

// $TMPDIR when it is set to an absolute path, then /var/tmp, then /tmp.
std::vector<std::filesystem::path> spool_folders();

// A new file without a name in the first of `folders` that takes one, open for reading and
// writing; it is gone once closed, also when the program dies. Or the last folder's error.
Result<UniqueFd> open_spool_file(const std::vector<std::filesystem::path>& folders);

}  // namespace lumaquill::audio::voiceover
