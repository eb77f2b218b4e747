#pragma once

// Copies one audio source's chunks into its pipe to FFmpeg, filling silence where the source
// went quiet, so that the sound stays level with the recording's active time.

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
  std::uint64_t late = 0;  // captured, but dropped as too late
};

// The active time the silence check may bring the stream level with at `now`: none while a
// pause is open, before the clock has started or resumed, and in the first 0.25 s after that.
std::optional<Nanos> silence_check_time(const RecordingClock& clock, Instant now);

// Zero bytes to add so the stream, `written` bytes long, stands level with `active` time:
// whole sample frames only, and nothing when the lag is below the minimum fill.
std::uint64_t silence_fill(const AudioStreamFormat& format, Nanos active, std::uint64_t written);

// Bytes to drop from the front of a chunk of `size` that would put the stream, `written` bytes
// long, ahead of `active` time by more than the minimum fill: sound that came after silence had
// already stood in for its time (a source that starts late and then delivers a backlog).
// Whole sample frames, at most `size`; what is kept ends level with the clock.
std::uint64_t excess_bytes(const AudioStreamFormat& format, Nanos active, std::uint64_t written,
                           std::uint64_t size);

// Bytes to drop from the front of a chunk that comes after `filled` bytes of silence stood in
// for a quiet spell: the spell's own sound arriving late (a source held up, then delivering
// its backlog), as far as it would put the stream ahead of `active` time, at most `filled`.
// Kept, it would leave the sound late by up to the minimum fill for the rest of the recording.
std::uint64_t backlog_bytes(const AudioStreamFormat& format, Nanos active, std::uint64_t written,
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

// Writes until the queue is closed and drained, or a write fails (FFmpeg has gone). Chunks that
// arrive before recording time begins are dropped, and the first one after is placed at the
// time it was heard. Waits for chunks 20 ms at a time and runs the silence check after each
// quiet wait; sound that arrives too late for its time is dropped, and at the end the stream
// is brought level with the clock. Logs the summary when it ends and returns the counts.
AudioWriterCounts run_audio_pipe_writer(const AudioPipeWriterInput& input);

}  // namespace lumaquill::video::recorder
