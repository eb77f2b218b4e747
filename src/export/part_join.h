#pragma once

// The parts of an export joined into one video by a stream copy: each part was encoded on its
// own from a stretch of the frame plan that starts at a key frame, in the same codec, size and
// rate, so their packets follow each other as they are.

#include <string>
#include <vector>

#include "base/result.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::exporting {

struct JoinedPart {
  std::string path;  // for the error texts
  int fd = -1;       // held open by the caller, read from here
};

struct PartJoin {
  std::vector<JoinedPart> parts;  // in their order
  int output_fd = -1;             // the new file the joined video is written into
  std::string muxer;              // "mp4" or "webm"
};

// The most parts one join takes (each is a descriptor handed to FFmpeg).
inline constexpr std::size_t kMostJoinedParts = 64;

// A part's video stream in words, "h264 1920x1080 30 fps", read from FFmpeg's description of
// one input; empty when the text describes no video stream.
std::string video_stream_words(std::string_view description);

// Checks that every part holds a video stream like the first one's, then copies their packets
// one after the other into `output_fd`. Errors name the part.
Result<void> join_parts(const platform::ProgramLookup& ffmpeg, const PartJoin& join);

}  // namespace lumaquill::exporting
