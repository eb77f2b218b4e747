#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::editor {

// The waveform's table: this many values a second of sound, each the largest absolute sample of
// the first channel in its bucket, divided by the largest of them (the editor's rows draw it).
inline constexpr std::uint32_t kPeaksPerSecond = 200;
// The longest sound a table is made for: eight hours is 5.76 million values, 23 MB.
inline constexpr std::uint64_t kMaxPeakSeconds = 8 * 3600;

struct AudioPeaks {
  std::vector<float> peaks;
  double duration = 0;  // seconds of the first channel
};

// Peaks built from the first channel's samples fed in order, never holding them.
class PeakTable {
 public:
  explicit PeakTable(std::uint32_t rate);
  std::uint64_t frames() const { return sample_; }
  void push(std::span<const float> samples);
  // Whether the samples fed reach past kMaxPeakSeconds.
  bool too_long() const;
  AudioPeaks finish() &&;

 private:
  std::uint64_t boundary(std::uint64_t bucket) const;
  std::uint32_t rate_;
  std::vector<float> table_;
  std::uint64_t bucket_ = 0;
  std::uint64_t bucket_end_;
  std::uint64_t sample_ = 0;
};

struct WavLayout {
  std::uint32_t channels = 0;
  std::uint32_t rate = 0;
  std::uint32_t bits = 0;
  bool is_float = false;
  std::uint64_t data_offset = 0;
  // The data chunk's bytes; nothing when the header does not say (0 or 0xFFFFFFFF, as a writer
  // still writing or one on a pipe leaves it): then the data runs to the end of the stream.
  std::optional<std::uint64_t> data_bytes;
};

// The layout from a WAV's first bytes: PCM of 8, 16, 24 or 32 bits or 32-bit float, any number
// of channels. Nothing when `head` is not RIFF/WAVE at all; an error when it is but cannot be
// read ("WAV format 85", "WAV of 12-bit samples", "WAV header without a data chunk").
std::optional<Result<WavLayout>> wav_layout(std::span<const std::uint8_t> head);

// Reads into `into` and says how many bytes it gave; 0 at the end.
using ByteReader = std::function<Result<std::size_t>(std::span<std::uint8_t> into)>;

// The table of a WAV stream read a piece at a time from its first byte. `size` (the file's
// length, when it has one) bounds a data chunk whose header claims more than the file holds.
Result<AudioPeaks> wav_stream_peaks(const ByteReader& read, std::optional<std::uint64_t> size);

// The table of the sound file at `path` (a name this process holds, see held_file_path): a WAV
// is read here directly; anything else is decoded by FFmpeg a piece at a time (its first audio
// stream, first channel, at its own rate) and never held whole. Errors: the WAV's, "… is longer
// than 8 hours", "No audio stream in …", or FFmpeg's failure in one line.
Result<AudioPeaks> make_audio_peaks(const platform::ProgramLookup& ffmpeg, const std::string& path);

}  // namespace lumaquill::editor
