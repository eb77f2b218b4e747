#pragma once

#include <string>

namespace lumaquill::exporting {

// Whether the file holds any sample data: false when it cannot be read or is a RIFF/WAVE file
// whose data chunk is missing or empty; true for anything that is not RIFF/WAVE.
bool wav_has_audio_data(const std::string& path);

}  // namespace lumaquill::exporting
