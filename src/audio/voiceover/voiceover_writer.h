#pragma once

#include <string>

#include "audio/voiceover/voice_take.h"
#include "base/result.h"
#include "base/unique_fd.h"

namespace lumaquill::audio::voiceover {

// Writes the finished take into `file`, made at `path` for it: the header, then the spooled
// samples. On a failure the file is removed and the system's error text returned.
Result<void> write_take_file(UniqueFd file, const std::string& path, const TakeSamples& samples);

}  // namespace lumaquill::audio::voiceover
