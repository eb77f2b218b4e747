#pragma once

// Streams of the system's sound and of a microphone: buffers of samples interleaved by channel,
// at the rate, channel count and sample format the source reports.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/clock/clock.h"

namespace lumaquill::platform {

enum class AudioRole { System, Mic };
// "system" or "mic", as events and log lines name the source.
const char* role_name(AudioRole role);

// How a source's samples are laid out; the names are the texts logs and errors use.
enum class SampleFormat { I8, I16, I32, I64, U8, U16, U32, U64, F32, F64 };
const char* sample_format_name(SampleFormat format);
std::optional<SampleFormat> parse_sample_format(std::string_view name);
// Bytes one sample of `format` takes.
std::size_t sample_bytes(SampleFormat format);

struct AudioFormat {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  SampleFormat sample = SampleFormat::F32;
};

// Samples as a writer receives them: the bytes and when their first sample was heard, on the
// recording threads' clock.
struct AudioChunk {
  std::vector<std::uint8_t> bytes;
  Clock::Instant heard{};
};

// Where a buffer lies on its source's own clock (its samples counted from the stream's start,
// holes in the record included): at its first sample and just after its last.
struct SourceTime {
  std::chrono::nanoseconds begin{0};
  std::chrono::nanoseconds end{0};
};

// Chunks on their way from one capture to one writer. Bounded in bytes so that a writer that
// stalls costs dropped sound rather than memory; pushing never waits.
class AudioChunkQueue {
 public:
  explicit AudioChunkQueue(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

  // False when the chunk does not fit (it is counted as dropped) or the queue is closed.
  bool push(AudioChunk chunk);
  // The capture has ended, at `at` when told: the writer still gets what is queued.
  void close(std::optional<Clock::Instant> at = std::nullopt);
  // When the capture ended, as close() was told.
  std::optional<Clock::Instant> closed_at();
  // A new bound, once the source's format says how much sound is worth holding.
  void set_capacity(std::size_t capacity_bytes);

  enum class Wait { Chunk, TimedOut, Closed };
  // The next chunk into `into`, waiting at most `timeout`; Closed once closed and drained.
  Wait pop(AudioChunk& into, std::chrono::nanoseconds timeout);

  std::uint64_t dropped_bytes() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<AudioChunk> queued_;
  std::size_t queued_bytes_ = 0;
  bool closed_ = false;
  std::optional<Clock::Instant> closed_at_;
  std::atomic<std::uint64_t> dropped_{0};
};

// What one stream is opened with. The callbacks run on the stream's own thread and must not
// block it.
struct AudioStreamRequest {
  AudioRole role = AudioRole::System;
  std::optional<std::string> device;  // microphone only, matched exactly; none: the default
  // Every buffer as the source delivers it: whole samples of the given format, channels
  // interleaved, with its place on the source's own clock. It may come before start() has
  // returned.
  std::function<void(SampleFormat, std::span<const std::uint8_t>, SourceTime)> on_buffer;
  // At most once, when the stream fails after it started (the source went away, the sound
  // server ended). No buffer follows.
  std::function<void(const std::string&)> on_failure;
};

// A running stream.
class AudioCapture {
 public:
  virtual ~AudioCapture() = default;
  virtual AudioFormat format() const = 0;
  // The source's name for messages; "Unknown" when it cannot be told.
  virtual std::string device_name() const = 0;
  // Ends the stream: once it returns no callback runs any more. Safe to call more than once;
  // never from one of the stream's callbacks.
  virtual void stop() = 0;
};

class AudioCaptures {
 public:
  virtual ~AudioCaptures() = default;
  // Opens the source and returns once its stream runs. The system sound is what the default
  // output plays; the microphone is the default input or the one named. Errors: "No default
  // output device found", "No default input device found", "Input device '<name>' not found",
  // or the sound system's own text.
  virtual Result<std::shared_ptr<AudioCapture>> start(AudioStreamRequest request) = 0;
};

// Tones in place of real sources, paced by the steady clock in 10 ms chunks: the system sound
// a 440 Hz sine at 48 kHz stereo, the microphone "Fake Microphone", 1 kHz at 44.1 kHz mono.
// Options: "fake[:gap=FROM-TO][:fail=system|mic][:format=NAME]": no buffers at all between
// FROM and TO ms after the stream starts (a source gone quiet), the named source refusing to
// start, or buffers of another sample format (F32 otherwise).
inline constexpr std::string_view kFakeMicrophone = "Fake Microphone";
struct FakeAudioOptions {
  std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> gap;
  std::optional<AudioRole> fail;
  SampleFormat format = SampleFormat::F32;
};
Result<FakeAudioOptions> parse_fake_audio(const std::string& text);
std::shared_ptr<AudioCaptures> make_fake_audio_captures(FakeAudioOptions options);

// Refuses every source: builds with no audio backend record video alone.
std::shared_ptr<AudioCaptures> make_unavailable_audio_captures();

}  // namespace lumaquill::platform
