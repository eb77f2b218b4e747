#pragma once

// The path arguments of commands, judged before a body's work sees them (see path_policy.h):
// what the work below gets is a canonical absolute path, or a file already open.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/files/path_policy.h"

namespace lumaquill::commands {

// The largest media file a command reads: recordings of hours, at high bit rates.
inline constexpr std::uint64_t kMaxMediaFile = std::uint64_t{256} << 30;

// A video the editor or the export reads. A missing file is "Video file not found: …", one that
// cannot be read "Cannot read video file …: …"; a refused path is told as the policy words it.
Result<platform::InputFile> video_input(std::string_view given);

// A media input that may be missing (a track that takes no part then): its canonical path, or
// nothing when no file is there or `given` is empty. Refused paths are errors.
Result<std::optional<std::string>> optional_media_input(std::string_view given);

// A media input that must be there.
Result<platform::InputFile> media_input(std::string_view given);

}  // namespace lumaquill::commands
