#include "video/recorder/audio_pipe_writer.h"

#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "base/logging.h"
#include "platform/process/child_process.h"

namespace lumaquill::video::recorder {
namespace {

using namespace std::chrono_literals;

// How long the source may stay quiet before the silence check runs; a fresh wait every pass.
constexpr auto kChunkWait = 20ms;
// The clock has just started or resumed: the source's first chunks may still be on their way.
constexpr auto kSettleTime = 250ms;

auto log() { return lumaquill::logger("lumaquill_lib::video::recorder"); }

// Cut to a whole number; 0 below zero (and for NaN), the largest value above the range.
std::uint64_t whole_bytes(double value) {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

double seconds(Nanos span) {
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(span);
  return static_cast<double>(whole.count()) + static_cast<double>((span - whole).count()) / 1e9;
}

std::uint64_t bytes_at(const AudioStreamFormat& stream, Nanos span) {
  return whole_bytes(seconds(span) * stream.bytes_per_second);
}

std::uint64_t whole_frames(const AudioStreamFormat& stream, std::uint64_t bytes) {
  return bytes - bytes % stream.frame_size;
}

// Writes `count` zeros; false when the pipe is gone.
bool write_silence(const AudioPipeWriterInput& input, std::uint64_t count,
                   AudioWriterCounts& counts) {
  if (count == 0) return true;
  const std::vector<std::uint8_t> zeros(count);
  if (!platform::process::write_all(input.fd, zeros.data(), zeros.size())) return false;
  counts.written += count;
  counts.silence += count;
  return true;
}

// One writer's place in its stream.
struct WriterState {
  AudioWriterCounts counts;
  bool begun = false;
  // Silence the quiet check put in since the sound was last level with its time or behind it.
  std::uint64_t filled = 0;
};

// Writes one chunk where its time puts it; false when the pipe is gone.
bool place_chunk(const AudioPipeWriterInput& input, const AudioStreamFormat& stream,
                 const platform::AudioChunk& chunk, WriterState& state) {
  const RecordingClock clock = input.recording_clock.snapshot();
  if (!clock.started()) return true;  // heard before recording time: not the recording's
  std::uint64_t from = 0;
  std::uint64_t to = whole_frames(stream, chunk.bytes.size());
  Instant heard = chunk.heard;
  if (!state.begun && heard < *clock.started_at) {
    from = std::min(to, whole_frames(stream, bytes_at(stream, *clock.started_at - heard)));
    heard = *clock.started_at;
  }
  // What was heard after the capture ended is not the recording's either.
  if (const auto ended = input.chunks->closed_at()) {
    const std::uint64_t before_end =
        *ended > chunk.heard ? whole_frames(stream, bytes_at(stream, *ended - chunk.heard)) : 0;
    to = std::min(to, before_end);
  }
  if (from >= to) return true;
  const Nanos at = clock.active(heard).value_or(Nanos{0});
  const std::uint64_t target = bytes_at(stream, at);
  AudioStreamFormat gap = stream;
  // The first sound lands exactly where it was heard, so sound and video start together;
  // later, a gap shorter than the minimum fill is the rounding of the source's clock.
  if (!state.begun) gap.minimum_fill = 0;
  state.begun = true;
  if (!write_silence(input, silence_fill(gap, at, state.counts.written), state.counts)) {
    return false;
  }
  std::uint64_t late = 0;
  if (target >= state.counts.written) {
    state.filled = 0;
  } else {
    late = overlap_bytes(stream, at, state.counts.written, to - from, state.filled);
    state.filled -= late;
  }
  from += late;
  state.counts.late += late;
  // Once the capture has ended, the track ends with the recording's time: a source whose first
  // buffers came late on a busy machine was placed that much after its time, and its last sound
  // would otherwise run past the end by as much.
  if (const auto ended = input.chunks->closed_at()) {
    // Rounded, not cut: 2.51 s at 384,000 bytes a second is 963,839.99… in doubles.
    const double at_end = seconds(clock.active(*ended).value_or(Nanos{0}));
    const std::uint64_t end =
        whole_frames(stream, whole_bytes(at_end * stream.bytes_per_second + 0.5));
    to = std::min(to, from + (end > state.counts.written ? end - state.counts.written : 0));
  }
  if (from >= to) return true;
  if (!platform::process::write_all(input.fd, chunk.bytes.data() + from, to - from)) return false;
  state.counts.written += to - from;
  state.counts.captured += to - from;
  return true;
}

// Keeps a source that has gone quiet within kQuietLimit of the running clock; false when the
// pipe is gone.
bool fill_quiet(const AudioPipeWriterInput& input, const AudioStreamFormat& stream,
                WriterState& state) {
  const Instant now = input.clock.now();
  const auto active = input.recording_clock.with(
      [now](const RecordingClock& clock) { return silence_check_time(clock, now); });
  if (!active) return true;
  const std::uint64_t fill = quiet_fill(stream, *active, state.counts.written);
  if (!write_silence(input, fill, state.counts)) return false;
  state.filled += fill;
  return true;
}

}  // namespace

AudioStreamFormat audio_stream_format(platform::AudioFormat format) {
  AudioStreamFormat stream;
  stream.frame_size = 4 * std::max<std::uint64_t>(format.channels, 1);
  stream.bytes_per_second = static_cast<double>(stream.frame_size) * format.rate;
  stream.minimum_fill = whole_bytes(stream.bytes_per_second * 0.04);
  return stream;
}

std::optional<Nanos> silence_check_time(const RecordingClock& clock, Instant now) {
  if (clock.paused_at || !clock.resumed_at || now - *clock.resumed_at < kSettleTime) {
    return std::nullopt;
  }
  return clock.active(now);
}

std::uint64_t silence_fill(const AudioStreamFormat& format, Nanos active, std::uint64_t written) {
  const std::uint64_t target = whole_bytes(seconds(active) * format.bytes_per_second);
  const std::uint64_t deficit = target > written ? target - written : 0;
  const std::uint64_t fill = deficit - deficit % format.frame_size;
  return fill < format.minimum_fill ? 0 : fill;
}

std::uint64_t quiet_fill(const AudioStreamFormat& format, Nanos active, std::uint64_t written) {
  return active > kQuietLimit ? silence_fill(format, active - kQuietLimit, written) : 0;
}

std::uint64_t overlap_bytes(const AudioStreamFormat& format, Nanos heard, std::uint64_t written,
                            std::uint64_t size, std::uint64_t filled) {
  const std::uint64_t target = whole_bytes(seconds(heard) * format.bytes_per_second);
  if (target >= written) return 0;
  std::uint64_t overlap = written - target;
  if (overlap % format.frame_size) overlap += format.frame_size - overlap % format.frame_size;
  return std::min({overlap, filled - filled % format.frame_size, size - size % format.frame_size});
}

std::string audio_writer_summary(const std::string& role, const AudioStreamFormat& format,
                                 const AudioWriterCounts& counts, Nanos active) {
  const double rate = format.bytes_per_second;
  return fmt::format(
      "[audio] {} writer finished: {:.2f}s audio ({:.2f}s captured, {:.2f}s silence fill), "
      "{:.2f}s active clock",
      role, static_cast<double>(counts.written) / rate, static_cast<double>(counts.captured) / rate,
      static_cast<double>(counts.silence) / rate, seconds(active));
}

AudioWriterCounts run_audio_pipe_writer(const AudioPipeWriterInput& input) {
  const AudioStreamFormat stream = audio_stream_format(input.format);
  WriterState state;
  platform::AudioChunk chunk;
  for (;;) {
    const auto wait = input.chunks->pop(chunk, kChunkWait);
    if (wait == platform::AudioChunkQueue::Wait::Closed) break;
    const bool written = wait == platform::AudioChunkQueue::Wait::Chunk
                             ? place_chunk(input, stream, chunk, state)
                             : fill_quiet(input, stream, state);
    if (!written) break;
  }
  // The source ended with the recording: its track lasts as long as the recording did.
  const Instant end = input.chunks->closed_at().value_or(input.clock.now());
  const Nanos active =
      input.recording_clock.with([end](const RecordingClock& clock) { return clock.active(end); })
          .value_or(Nanos{0});
  AudioStreamFormat exact = stream;
  exact.minimum_fill = 0;
  (void)write_silence(input, silence_fill(exact, active, state.counts.written), state.counts);
  log()->info("{}", audio_writer_summary(input.role, stream, state.counts, active));
  if (state.counts.late > 0) {
    log()->info(
        "[audio] {}: {:.2f}s of sound came after silence had stood in for its time and was left "
        "out",
        input.role, static_cast<double>(state.counts.late) / stream.bytes_per_second);
  }
  return state.counts;
}

}  // namespace lumaquill::video::recorder
