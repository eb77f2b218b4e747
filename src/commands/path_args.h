#pragma once

// The path arguments of commands, judged before a body's work sees them (see path_policy.h):
// what the work below gets is a canonical absolute path, or a file already open.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/files/path_policy.h"

namespace lumaquill::commands {

// The largest media file a command reads: recordings of hours, at high bit rates.
inline constexpr std::uint64_t kMaxMediaFile = std::uint64_t{256} << 30;

// A video the editor or the export reads. A missing file is "Video file not found: …", one that
// cannot be read "Cannot read video file …: …"; a refused path is told as the policy words it.
Result<platform::InputFile> video_input(std::string_view given);

// A media input that may be missing (a track that takes no part then): nothing when no file is
// there or `given` is empty. Refused paths are errors.
Result<std::optional<platform::InputFile>> optional_media_input(std::string_view given);

// A media input that must be there.
Result<platform::InputFile> media_input(std::string_view given);

// The inputs a command has judged, held open while FFmpeg reads them. FFmpeg gets each one's
// descriptor instead of its path (see platform::held_file_path), so a folder or link swapped
// in after the judgement cannot send it to another file.
class HeldInputs {
 public:
  // The name to give FFmpeg (and to read the file by here) for `file`, held from now on.
  std::string hold(platform::InputFile file);
  // `text` (an error from below) with each held file named by its path again.
  std::string named(std::string text) const;

 private:
  std::vector<platform::InputFile> files_;
};

}  // namespace lumaquill::commands
