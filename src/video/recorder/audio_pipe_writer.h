#pragma once

// Copies one audio source's chunks into its pipe to FFmpeg, each where its own time puts it on
// the recording's active time, filling silence where the source went quiet.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio/audio_capture.h"
#include "platform/clock/clock.h"
#include "video/recorder/recording_clock.h"

namespace lumaquill::video::recorder {

// Byte figures of one stream of 32-bit samples.
struct AudioStreamFormat {
  std::uint64_t frame_size = 4;  // 4 × max(channels, 1)
  double bytes_per_second = 0;
  std::uint64_t minimum_fill = 0;  // 40 ms worth, whole bytes
};
AudioStreamFormat audio_stream_format(platform::AudioFormat format);

struct AudioWriterCounts {
  std::uint64_t written = 0;
  std::uint64_t captured = 0;
  std::uint64_t silence = 0;
  std::uint64_t late = 0;  // captured, but dropped: its place had been given to silence
};

// The active time the silence check may bring the stream level with at `now`: none while a
// pause is open, before the clock has started or resumed, and in the first 0.25 s after that.
std::optional<Nanos> silence_check_time(const RecordingClock& clock, Instant now);

// Zero bytes to add so the stream, `written` bytes long, stands level with `active` time:
// whole sample frames only, and nothing when the lag is below the minimum fill.
std::uint64_t silence_fill(const AudioStreamFormat& format, Nanos active, std::uint64_t written);

// How long a source may deliver nothing before its stream is kept level with the clock by
// silence: it has gone quiet (removed, or its server stalled), not just been held up on a busy
// machine, where its sound comes late but whole.
inline constexpr std::chrono::seconds kQuietLimit{2};

// Zeros that keep a quiet stream, `written` bytes long, no further than kQuietLimit behind
// `active` time: whole sample frames, and nothing when the lag beyond it is below the minimum.
std::uint64_t quiet_fill(const AudioStreamFormat& format, Nanos active, std::uint64_t written);

// Bytes to drop from the front of a chunk heard at `heard` active time that comes after
// `filled` bytes of silence stood in for a quiet spell: the spell's own sound, now that its
// place is taken, as far as it overlaps the stream, at most `filled`. Whole sample frames.
std::uint64_t overlap_bytes(const AudioStreamFormat& format, Nanos heard, std::uint64_t written,
                            std::uint64_t size, std::uint64_t filled);

// "[audio] {role} writer finished: 10.00s audio (9.90s captured, 0.10s silence fill), 10.00s
// active clock".
std::string audio_writer_summary(const std::string& role, const AudioStreamFormat& format,
                                 const AudioWriterCounts& counts, Nanos active);

struct AudioPipeWriterInput {
  std::string role;  // "system" or "mic"
  platform::AudioFormat format;
  std::shared_ptr<platform::AudioChunkQueue> chunks;
  int fd = -1;  // the pipe's write end; the caller closes it after the writer returns
  platform::Clock& clock;
  SharedRecordingClock& recording_clock;
};

// Writes until the queue is closed and drained, or a write fails (FFmpeg has gone). Each chunk
// goes where its own time says, whenever it arrives: sound heard before recording time began
// is dropped, the first sound after it is placed at the time it was heard, a gap in the
// source's time is filled with silence, and sound that comes late is kept whole (FFmpeg times
// the sound by its samples). Only a source quiet for kQuietLimit is filled while it records.
// At the end the stream is brought level with the clock at the capture's end, and sound heard
// after it is left out. Logs the summary when it ends and returns the counts.
AudioWriterCounts run_audio_pipe_writer(const AudioPipeWriterInput& input);

}  // namespace lumaquill::video::recorder
