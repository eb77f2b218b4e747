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

// Zeros that bring the stream level with the running clock (to the byte when `exact`, else
// only a lag of the minimum fill or more); false when the pipe is gone.
bool fill_to_clock(const AudioPipeWriterInput& input, AudioStreamFormat stream,
                   AudioWriterCounts& counts, bool exact, std::uint64_t* filled = nullptr) {
  if (exact) stream.minimum_fill = 0;
  const Instant now = input.clock.now();
  const auto active = input.recording_clock.with(
      [now](const RecordingClock& clock) { return silence_check_time(clock, now); });
  const std::uint64_t fill = active ? silence_fill(stream, *active, counts.written) : 0;
  if (fill == 0) return true;
  const std::vector<std::uint8_t> zeros(fill);
  if (!platform::process::write_all(input.fd, zeros.data(), zeros.size())) return false;
  counts.written += fill;
  counts.silence += fill;
  if (filled) *filled += fill;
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

std::uint64_t excess_bytes(const AudioStreamFormat& format, Nanos active, std::uint64_t written,
                           std::uint64_t size) {
  const std::uint64_t target = whole_bytes(seconds(active) * format.bytes_per_second);
  const std::uint64_t end = written + size;
  if (end <= target || end - target <= format.minimum_fill) return 0;
  std::uint64_t excess = end - target;
  if (excess % format.frame_size) excess += format.frame_size - excess % format.frame_size;
  return std::min(excess, size - size % format.frame_size);
}

std::uint64_t backlog_bytes(const AudioStreamFormat& format, Nanos active, std::uint64_t written,
                            std::uint64_t size, std::uint64_t filled) {
  const std::uint64_t target = whole_bytes(seconds(active) * format.bytes_per_second);
  const std::uint64_t end = written + size;
  if (end <= target) return 0;
  std::uint64_t ahead = end - target;
  if (ahead % format.frame_size) ahead += format.frame_size - ahead % format.frame_size;
  return std::min({ahead, filled - filled % format.frame_size, size - size % format.frame_size});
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
  AudioWriterCounts counts;
  platform::AudioChunk chunk;
  bool begun = false;
  // Silence the quiet check put in since the sound was last level with the clock or behind it.
  std::uint64_t filled = 0;
  for (;;) {
    const auto wait = input.chunks->pop(chunk, kChunkWait);
    if (wait == platform::AudioChunkQueue::Wait::Closed) break;
    if (wait == platform::AudioChunkQueue::Wait::Chunk) {
      if (!begun) {
        // Sound from before recording time began is not the recording's; the first chunk after
        // it is placed where it was heard, silence before it, so sound and video start together.
        const Instant now = input.clock.now();
        const auto active = input.recording_clock.with(
            [now](const RecordingClock& clock) { return clock.active(now); });
        if (!active) continue;
        begun = true;
        const auto heard = Nanos(static_cast<std::int64_t>(static_cast<double>(chunk.size()) /
                                                           stream.bytes_per_second * 1e9));
        if (*active > heard) {
          const std::uint64_t lead = silence_fill({.frame_size = stream.frame_size,
                                                   .bytes_per_second = stream.bytes_per_second,
                                                   .minimum_fill = 0},
                                                  *active - heard, counts.written);
          const std::vector<std::uint8_t> zeros(lead);
          if (lead > 0 && !platform::process::write_all(input.fd, zeros.data(), lead)) break;
          counts.written += lead;
          counts.silence += lead;
        }
      }
      const Instant now = input.clock.now();
      const auto active = input.recording_clock.with(
          [now](const RecordingClock& clock) { return silence_check_time(clock, now); });
      std::uint64_t late = 0;
      if (active) {
        late = std::max(excess_bytes(stream, *active, counts.written, chunk.size()),
                        backlog_bytes(stream, *active, counts.written, chunk.size(), filled));
        const std::uint64_t target = whole_bytes(seconds(*active) * stream.bytes_per_second);
        // Level with the clock or behind it: what comes next is the sound of its own time.
        filled =
            counts.written + chunk.size() - late <= target ? 0 : filled - std::min(filled, late);
      }
      const std::uint64_t kept = chunk.size() - late;
      if (kept > 0 && !platform::process::write_all(input.fd, chunk.data() + late, kept)) break;
      counts.written += kept;
      counts.captured += kept;
      counts.late += late;
      continue;
    }
    if (!fill_to_clock(input, stream, counts, false, &filled)) break;
  }
  // The source ended with the recording: its track lasts as long as the recording did.
  (void)fill_to_clock(input, stream, counts, true);
  const Instant now = input.clock.now();
  const Nanos active =
      input.recording_clock.with([now](const RecordingClock& clock) { return clock.active(now); })
          .value_or(Nanos{0});
  log()->info("{}", audio_writer_summary(input.role, stream, counts, active));
  if (counts.late > 0) {
    log()->info("[audio] {}: {:.2f}s of sound came too late for its time and was left out",
                input.role, static_cast<double>(counts.late) / stream.bytes_per_second);
  }
  return counts;
}

}  // namespace lumaquill::video::recorder
