#pragma once

// What the UI's edit of a recording hands the export: the edit list (the parts of the recording
// played, held or replaced by a card, in order) and the voice-over clips laid over it.

#include <optional>
#include <string>
#include <variant>

namespace lumaquill::exporting {

// One voice-over clip of `flatten_voiceover`; times in seconds.
struct VoClipData {
  std::string path;
  double start = 0;
  double duration = 0;
  double in_point = 0;
  double gain = 0;
  double cross_in = 0;
  double cross_out = 0;
  bool operator==(const VoClipData&) const = default;
};

// Segments of the export's edit list. Absent speed plays at 1; absent pitch flag keeps the pitch.
struct PlaySegment {
  double start = 0;
  double end = 0;
  std::optional<double> speed;
  std::optional<bool> preserve_pitch;
  bool operator==(const PlaySegment&) const = default;
};
struct HoldSegment {
  double duration = 0;
  bool operator==(const HoldSegment&) const = default;
};
struct CardSegment {
  double duration = 0;
  bool operator==(const CardSegment&) const = default;
};
using EditSegment = std::variant<PlaySegment, HoldSegment, CardSegment>;

}  // namespace lumaquill::exporting
