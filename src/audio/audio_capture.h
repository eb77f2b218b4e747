#pragma once

// One audio capture of a recording or of the level preview: a source's stream whose buffers
// are metered, turned into floats and handed to the writer that feeds FFmpeg.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "audio/audio_recorder.h"
#include "base/result.h"
#include "platform/audio/audio_capture.h"
#include "platform/clock/clock.h"

namespace lumaquill::audio {

// How often the microphone's level is reported at most.
inline constexpr std::chrono::milliseconds kLevelInterval{100};

// What may wait for a writer that has fallen behind before sound is dropped: about 8 seconds
// of the format's float samples (3 MB at 48 kHz stereo), at most 32 MiB. FFmpeg reads no
// sound until it has started, which took 5-6 s of a recording on a busy machine.
inline constexpr std::size_t kSampleQueueSeconds = 8;
std::size_t sample_queue_bytes(platform::AudioFormat format);

// {"level": x}, null when x is not finite.
nlohmann::json mic_level_payload(float level);
// {"role": "system" or "mic", "error": text}.
nlohmann::json audio_error_payload(const std::string& role, const std::string& error);

// What the stream's callback works with. The flags are shared with whoever sets them.
struct AudioCallbackContext {
  platform::AudioRole role = platform::AudioRole::Mic;
  platform::Clock* clock = nullptr;
  // This capture's own: lowered when it is stopped, so that no buffer counts after that.
  std::shared_ptr<std::atomic<bool>> capturing;
  std::shared_ptr<std::atomic<bool>> paused;  // none: never paused
  std::shared_ptr<std::atomic<bool>> muted;
  std::shared_ptr<platform::AudioChunkQueue> samples;  // none: metering only
  std::function<void(float)> on_level;                 // none: no metering
};

// The per-buffer work, on the stream's thread: the level (before the paused and muted checks,
// so a paused or muted microphone still shows what it hears), then the samples, as silence of
// the same length while muted and not at all while paused. Each chunk is stamped with when it
// was heard, from the source's own clock: a buffer can only come after its sound was heard, so
// the source's clock stands on this clock where it was the least late any buffer came, and a
// buffer held up on a busy machine keeps the time of its sound, not of its arrival.
class AudioCallback {
 public:
  explicit AudioCallback(AudioCallbackContext context);
  void on_buffer(platform::SampleFormat format, std::span<const std::uint8_t> bytes,
                 platform::SourceTime time);

 private:
  void note_overflow(std::size_t bytes);

  AudioCallbackContext context_;
  // This clock's reading at the source clock's zero; none before the first buffer.
  std::optional<platform::Clock::Instant> source_zero_;
  platform::Clock::Instant last_level_;
  platform::Clock::Instant last_overflow_log_{};
  std::uint64_t overflow_bytes_ = 0;
};

struct CaptureStart {
  platform::AudioRole role = platform::AudioRole::System;
  std::optional<std::string> device;  // microphone only
  std::shared_ptr<platform::AudioChunkQueue> samples;
  std::shared_ptr<std::atomic<bool>> paused;
  std::function<void(float)> on_level;  // microphone only
  // The stream failed after it started: the role's text and the error.
  std::function<void(const std::string& role, const std::string& error)> on_error;
};

// Starts a capture and registers its stop with `recorder`, whose mutex the caller holds. The
// stop also closes `samples`, once the stream has ended; the queue is sized to the format.
// Returns the rate and channel count the samples come at, or why the source cannot be
// recorded; a source whose samples cannot be turned into floats is refused here, before any
// sound is promised.
Result<platform::AudioFormat> start_audio_capture(AudioRecorder& recorder,
                                                  platform::AudioCaptures& captures,
                                                  platform::Clock& clock, CaptureStart start);

}  // namespace lumaquill::audio
