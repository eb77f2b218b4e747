#pragma once

// The file a voice-over take is written to: named by the UI, made new by us.

#include <string>
#include <string_view>

#include "base/result.h"
#include "base/unique_fd.h"

namespace lumaquill::audio::voiceover {

// Whether `name` is "vo_", one or more ASCII digits, ".wav".
bool is_voiceover_file_name(std::string_view name);

// Makes the file at `path`, open for writing: an absolute path to a file of a voice-over's name
// that does not exist yet, in a folder that does. An existing file or link is never opened, so
// a take cannot overwrite anything. Or the text of why it cannot be made.
Result<UniqueFd> create_voiceover_file(const std::string& path);

}  // namespace lumaquill::audio::voiceover
