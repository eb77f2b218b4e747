/*
 * Runs one audio source from its start to its stop. start_audio_capture connects an AudioCallback
 * to the platform's stream and leaves a stop function with the recorder; in between, buffers are
 * metered, converted to floats, stamped with a time and queued for the writer. Both sides share
 * atomic flags, so pausing or muting needs no lock against the callback. `capturing` belongs to a
 * single capture and is lowered before its stream is stopped, which silences late buffers and late
 * failure reports.
 */
#include "audio/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "audio/audio_samples.h"
#include "base/logging.h"

namespace lumaquill::audio {
namespace {

using namespace std::chrono_literals;
using platform::AudioRole;

auto log() { return lumaquill::logger("lumaquill_lib::audio"); }

}  // namespace

// Counts 4 bytes a sample whatever the source's format, because floats are what gets queued. 48000
// Hz in stereo is 48000 * 2 * 4 = 384000 bytes a second, 3072000 for 8 seconds. Zero channels
// count as one, and the result is kept between 64 KiB and 32 MiB.
std::size_t sample_queue_bytes(platform::AudioFormat format) {
  const std::size_t per_second =
      static_cast<std::size_t>(format.rate) * std::max<std::size_t>(format.channels, 1) * 4;
  return std::clamp<std::size_t>(kSampleQueueSeconds * per_second, 64 * 1024, 32 << 20);
}

nlohmann::json mic_level_payload(float level) {
  // JSON has no number for NaN or infinity.
  if (!std::isfinite(level)) return {{"level", nullptr}};
  return {{"level", level}};
}

nlohmann::json audio_error_payload(const std::string& role, const std::string& error) {
  return {{"role", role}, {"error", error}};
}

// `last_level_` reads the clock through `context_`, not through the moved-from parameter, which
// relies on `context_` being declared first. The clock must not be null. The first level is due
// one kLevelInterval after construction.
AudioCallback::AudioCallback(AudioCallbackContext context)
    : context_(std::move(context)), last_level_(context_.clock->now()) {}

void AudioCallback::on_buffer(platform::SampleFormat format, std::span<const std::uint8_t> bytes,
                              platform::SourceTime time) {
  // A missing `capturing` flag counts as stopped, whereas a missing `paused` or `muted` counts as
  // off.
  if (!context_.capturing || !context_.capturing->load()) return;
  if (!is_convertible(format)) return;
  // Buffers ending at source times 10 and 20 ms that arrive at 1013 and 1050 ms give zeros of 1003
  // and 1030. The smaller one stays, so the second buffer, which began at 10, is stamped 1013
  // despite its delay. This comes before the paused check, so buffers heard during a pause still
  // improve the estimate.
  const auto zero = context_.clock->now() - time.end;
  if (!source_zero_ || zero < *source_zero_) source_zero_ = zero;
  std::vector<float> samples = to_float_samples(format, bytes);
  if (context_.role == AudioRole::Mic && context_.on_level) {
    const auto since = context_.clock->now() - last_level_;
    if (std::chrono::duration_cast<std::chrono::milliseconds>(since) >= kLevelInterval) {
      context_.on_level(root_mean_square(samples));
      last_level_ = context_.clock->now();
    }
  }
  if ((context_.paused && context_.paused->load()) || !context_.samples) return;
  if (context_.muted && context_.muted->load()) std::fill(samples.begin(), samples.end(), 0.0f);
  platform::AudioChunk chunk{float_bytes(samples), *source_zero_ + time.begin};
  // Taken before the move, since the chunk must not be read afterwards and a refused push still
  // has to be counted.
  const std::size_t size = chunk.bytes.size();
  if (!context_.samples->push(std::move(chunk))) note_overflow(size);
}

// A writer that fell behind by the whole queue loses sound; said at most once a second.
void AudioCallback::note_overflow(std::size_t bytes) {
  // Added before the rate limit, so the next message includes drops that went unreported. The
  // total is never reset during a capture.
  overflow_bytes_ += bytes;
  const auto now = context_.clock->now();
  if (now - last_overflow_log_ < 1s) return;
  last_overflow_log_ = now;
  log()->warn("[audio] {} sample queue full: {} bytes dropped so far",
              platform::role_name(context_.role), overflow_bytes_);
}

Result<platform::AudioFormat> start_audio_capture(AudioRecorder& recorder,
                                                  platform::AudioCaptures& captures,
                                                  platform::Clock& clock, CaptureStart start) {
  const bool system = start.role == AudioRole::System;
  const std::string role = platform::role_name(start.role);
  auto capturing = std::make_shared<std::atomic<bool>>(true);
  auto callback = std::make_shared<AudioCallback>(
      AudioCallbackContext{.role = start.role,
                           .clock = &clock,
                           .capturing = capturing,
                           .paused = start.paused,
                           .muted = system ? recorder.sys_muted : recorder.mic_muted,
                           .samples = start.samples,
                           .on_level = system ? nullptr : start.on_level});
  // Known once the stream runs; a failure may come as soon as that.
  struct DeviceName {
    // The name is written below after the stream has started, while a failure callback may be
    // reading it on another thread.
    std::mutex mutex;
    std::string text = "Unknown";
    std::string get() {
      std::lock_guard lock(mutex);
      return text;
    }
  };
  auto device_name = std::make_shared<DeviceName>();
  // The callbacks outlive this function, so they own what they use through shared pointers and
  // copies and hold no reference to its locals.
  auto started = captures.start(
      {.role = start.role,
       .device = system ? std::nullopt : start.device,
       .on_buffer = [callback](
                        platform::SampleFormat format, std::span<const std::uint8_t> bytes,
                        platform::SourceTime time) { callback->on_buffer(format, bytes, time); },
       .on_failure =
           [role, device_name, capturing, on_error = start.on_error](const std::string& error) {
             if (!capturing->load()) return;  // stopped already: nothing to say
             log()->error("[audio] {} capture failed on '{}': {}", role, device_name->get(), error);
             if (on_error) on_error(role, error);
           }});
  if (!started) return Error{started.error()};
  const auto capture = *started;
  const auto format = capture->format();
  const std::string name = capture->device_name();
  {
    std::lock_guard lock(device_name->mutex);
    device_name->text = name;
  }
  // The format is known only from the started stream, so a refusal has to stop it again. The flag
  // goes down first, which keeps a failure during the stop from being reported as well.
  if (!is_convertible(format.sample)) {
    capturing->store(false);
    capture->stop();
    return Error{std::string("unsupported sample format ") +
                 platform::sample_format_name(format.sample)};
  }
  log()->info("[audio] {} capture: device='{}', format={}, {} Hz, {} ch", role, name,
              platform::sample_format_name(format.sample), format.rate, format.channels);
  if (start.samples) start.samples->set_capacity(sample_queue_bytes(format));
  // The end time is read first, so that the time spent stopping does not count as sound. The queue
  // is closed last, after the stream has been stopped, so that no buffer follows the end. `clock`
  // is held by reference and must outlive this stop function.
  recorder.stop_senders.push_back([capturing, capture, samples = start.samples, &clock] {
    const auto ended = clock.now();
    capturing->store(false);
    capture->stop();
    // The writer still gets what is queued, then sees the end of the source and when it was.
    if (samples) samples->close(ended);
  });
  // F32 whatever the source delivers, because the callback converts before it queues.
  return platform::AudioFormat{format.rate, format.channels, platform::SampleFormat::F32};
}

}  // namespace lumaquill::audio
