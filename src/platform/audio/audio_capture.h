#pragma once

// Capture of the system's sound and of a microphone, as chunks of 32-bit float little-endian
// samples interleaved by channel, at the rate and channel count the source reports.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace lumaquill::platform {

enum class AudioRole { System, Mic };
// "system" or "mic", as events and log lines name the source.
const char* role_name(AudioRole role);

struct AudioFormat {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
};

using AudioChunk = std::vector<std::uint8_t>;

// Chunks on their way from one capture to one writer. Bounded in bytes so that a writer that
// stalls costs dropped sound rather than memory; pushing never waits.
class AudioChunkQueue {
 public:
  explicit AudioChunkQueue(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}

  // False when the chunk does not fit (it is counted as dropped) or the queue is closed.
  bool push(AudioChunk chunk);
  // The capture has ended: the writer still gets what is queued.
  void close();

  enum class Wait { Chunk, TimedOut, Closed };
  // The next chunk into `into`, waiting at most `timeout`; Closed once closed and drained.
  Wait pop(AudioChunk& into, std::chrono::nanoseconds timeout);

  std::uint64_t dropped_bytes() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<AudioChunk> queued_;
  std::size_t queued_bytes_ = 0;
  bool closed_ = false;
  std::atomic<std::uint64_t> dropped_{0};
};

// What one capture is started with.
struct AudioCaptureRequest {
  AudioRole role = AudioRole::System;
  std::optional<std::string> device;  // microphone only; none: the default source
  std::shared_ptr<AudioChunkQueue> out;
  // While set, captured sound is dropped (a paused recording keeps nothing).
  std::shared_ptr<std::atomic<bool>> paused;
  // While set, silence of the same length is sent in place of the sound.
  std::shared_ptr<std::atomic<bool>> muted;
};

// A running capture: its thread sends chunks until `stop` and then closes the queue.
class AudioCapture {
 public:
  virtual ~AudioCapture() = default;
  virtual AudioFormat format() const = 0;
  // Ends the capture; safe to call more than once and from any thread. Returns at once: the
  // queue is closed when the thread has sent its last chunk.
  virtual void stop() = 0;
};

class AudioCaptures {
 public:
  virtual ~AudioCaptures() = default;
  // Starts capturing; the error says why the source cannot be recorded.
  virtual Result<std::shared_ptr<AudioCapture>> start(AudioCaptureRequest request) = 0;
};

// Tones in place of real sources, paced by the steady clock in 10 ms chunks: the system sound
// a 440 Hz sine at 48 kHz stereo, the microphone 1 kHz at 44.1 kHz mono. Options:
// "fake[:gap=FROM-TO][:fail=system|mic]": no chunks at all between FROM and TO ms after the
// capture starts (a source gone quiet), or the named source refusing to start.
struct FakeAudioOptions {
  std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> gap;
  std::optional<AudioRole> fail;
};
Result<FakeAudioOptions> parse_fake_audio(const std::string& text);
std::shared_ptr<AudioCaptures> make_fake_audio_captures(FakeAudioOptions options);

// Refuses every source: builds with no audio backend record video alone.
std::shared_ptr<AudioCaptures> make_unavailable_audio_captures();

}  // namespace lumaquill::platform
