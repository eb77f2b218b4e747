#pragma once

// FFmpeg writes a WAV's sizes only as it closes the file; one that was killed leaves them as
// 0xFFFFFFFF, which players read as hours of sound.

#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace lumaquill::video::recorder {

// Sets the RIFF and data sizes of the WAV at `path` from the bytes it holds (whole sample
// frames of its block size). True when they were changed; false when they were right, or the
// file is no WAV with a data chunk; an error when it cannot be read or written.
Result<bool> set_wav_sizes(const std::filesystem::path& path);

// Whether the WAV at `path` holds at least one sample frame.
bool wav_has_samples(const std::filesystem::path& path);

}  // namespace lumaquill::video::recorder
