/*
 * Generates sine tones in place of real audio sources, and also provides a factory that refuses
 * every start. parse_fake_audio() turns an option text into settings, which the factory checks
 * before it creates a capture. Each capture runs its own thread, which makes a buffer at each due
 * time and calls on_buffer from there. stop() sets a flag, wakes that thread and joins it, so it
 * must not be called from the callback.
 */
#include <pthread.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "platform/audio/audio_capture.h"
#include "platform/backend_options.h"

namespace lumaquill::platform {
namespace {

// next_buffer() assumes this length in its rate / 100, so the two must change together.
constexpr auto kChunkSpan = std::chrono::milliseconds(10);
constexpr float kAmplitude = 0.5f;

struct Tone {
  AudioFormat format;
  double frequency;
  const char* thread_name;
  const char* device;
};

// The sample format stays at its default here; the one reported and written comes from the
// options.
Tone tone_of(AudioRole role) {
  if (role == AudioRole::System) return {{48000, 2}, 440.0, "audio-fake-sys", "Fake System Audio"};
  return {{44100, 1}, 1000.0, "audio-fake-mic", kFakeMicrophone.data()};
}

// One sample of value `v` in [-1, 1] as `format` stores it, appended to `out`.
void append_sample(SampleFormat format, double v, std::vector<std::uint8_t>& out) {
  // Appends the raw bytes of x, so the cast in each case below sets the width and must agree with
  // sample_bytes().
  auto put = [&out](auto x) {
    const auto at = out.size();
    out.resize(at + sizeof x);
    std::memcpy(out.data() + at, &x, sizeof x);  // the host is little-endian, as streams are
  };
  switch (format) {
    case SampleFormat::I8:
      // Scaling by 127 keeps both ends in range: 1 gives 127, -1 gives -127, and 0.5 gives 63.5,
      // rounded to 64.
      put(static_cast<std::int8_t>(std::lround(v * 127)));
      break;
    case SampleFormat::I16:
      put(static_cast<std::int16_t>(std::lround(v * 32767)));
      break;
    case SampleFormat::I32:
      put(static_cast<std::int32_t>(std::llround(v * 2147483647.0)));
      break;
    case SampleFormat::I64:
      // Kept a little under the 64-bit limit of about 9.223e18, which a double cannot hold
      // exactly.
      put(static_cast<std::int64_t>(std::llround(v * 9.2e18)));
      break;
    case SampleFormat::U8:
      // Silence lies in the middle of the unsigned range: 0 gives 128, 1 gives 255 and -1 gives 1.
      put(static_cast<std::uint8_t>(std::lround(128 + v * 127)));
      break;
    case SampleFormat::U16:
      put(static_cast<std::uint16_t>(std::lround(32768 + v * 32767)));
      break;
    case SampleFormat::U32:
      put(static_cast<std::uint32_t>(std::llround(2147483648.0 + v * 2147483647.0)));
      break;
    case SampleFormat::U64:
      put(static_cast<std::uint64_t>(std::llround(4.6e18 + v * 4.6e18)));
      break;
    case SampleFormat::F32:
      put(static_cast<float>(v));
      break;
    case SampleFormat::F64:
      put(v);
      break;
  }
}

class FakeAudioCapture final : public AudioCapture {
 public:
  FakeAudioCapture(Tone tone, FakeAudioOptions options, AudioStreamRequest request)
      : tone_(tone), options_(options), request_(std::move(request)) {
    // Started in the body, once every member is built, because run() uses them at once.
    thread_ = std::thread([this] { run(); });
  }
  ~FakeAudioCapture() override { stop(); }

  AudioFormat format() const override {
    return {tone_.format.rate, tone_.format.channels, options_.format};
  }

  std::string device_name() const override { return tone_.device; }

  void stop() override {
    {
      std::lock_guard lock(mutex_);
      // Changed under the mutex so that run() cannot miss it between testing the flag and falling
      // asleep.
      stopping_ = true;
    }
    wake_.notify_all();
    // Lets several callers stop together: a later one waits for the join, then finds nothing to
    // join. It is a separate mutex because run() needs mutex_ to wake up and leave.
    std::lock_guard lock(join_mutex_);
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), tone_.thread_name);
    const auto start = std::chrono::steady_clock::now();
    auto due = start;
    for (;;) {
      // Counted from the previous due time rather than from now, so delays do not add up; a thread
      // that fell behind sends the overdue buffers without sleeping.
      due += kChunkSpan;
      {
        std::unique_lock lock(mutex_);
        // True means a stop was asked for, false that the buffer is due. The lock is released
        // before the callback runs, so stop() can set its flag meanwhile.
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) break;
      }
      // The tone's own clock runs on through a gap: the buffers after it say where they lie.
      const auto end = due - start;
      // Judged by the buffer's end: with gap=100-200, the ten buffers ending at 100 to 190 ms are
      // left out and the one ending at 200 ms is sent. The phase stands still meanwhile, so the
      // wave resumes where it broke off.
      if (in_gap(end)) continue;
      const auto buffer = next_buffer();
      if (request_.on_buffer) request_.on_buffer(options_.format, buffer, {end - kChunkSpan, end});
    }
  }

  bool in_gap(std::chrono::steady_clock::duration since_start) const {
    return options_.gap && since_start >= options_.gap->first && since_start < options_.gap->second;
  }

  // 10 ms of the tone, going on from where the last buffer ended.
  std::vector<std::uint8_t> next_buffer() {
    // Both rates divide evenly: 480 frames at 48000 Hz, 441 at 44100 Hz.
    const std::uint32_t frames = tone_.format.rate / 100;
    const std::uint16_t channels = tone_.format.channels;
    const double step = 2 * std::numbers::pi * tone_.frequency / tone_.format.rate;
    std::vector<std::uint8_t> buffer;
    buffer.reserve(static_cast<std::size_t>(frames) * channels * sample_bytes(options_.format));
    for (std::uint32_t i = 0; i < frames; ++i) {
      const double sample = kAmplitude * static_cast<float>(std::sin(phase_));
      // Wrapped at a full turn so that the phase stays small and precise however long the stream
      // runs.
      phase_ = std::fmod(phase_ + step, 2 * std::numbers::pi);
      for (std::uint16_t c = 0; c < channels; ++c) append_sample(options_.format, sample, buffer);
    }
    return buffer;
  }

  const Tone tone_;
  const FakeAudioOptions options_;
  const AudioStreamRequest request_;
  double phase_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::mutex join_mutex_;
  std::thread thread_;
};

class FakeAudioCaptures final : public AudioCaptures {
 public:
  explicit FakeAudioCaptures(FakeAudioOptions options) : options_(options) {}

  Result<std::shared_ptr<AudioCapture>> start(AudioStreamRequest request) override {
    // Tested before the refusal option, so an unknown microphone name is reported as not found
    // even with fail=mic.
    if (request.role == AudioRole::Mic && request.device && *request.device != kFakeMicrophone) {
      return Error{"Input device '" + *request.device + "' not found"};
    }
    // An unset option equals no role, so without it both sources start.
    if (options_.fail == request.role) {
      return Error{"audio capture failed: the test source refuses"};
    }
    const Tone tone = tone_of(request.role);
    return std::shared_ptr<AudioCapture>(
        std::make_shared<FakeAudioCapture>(tone, options_, std::move(request)));
  }

 private:
  FakeAudioOptions options_;
};

class UnavailableAudioCaptures final : public AudioCaptures {
 public:
  Result<std::shared_ptr<AudioCapture>> start(AudioStreamRequest) override {
    return Error{"audio capture is not available in this build"};
  }
};

// "FROM-TO" in milliseconds, FROM before TO.
std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> parse_gap(
    std::string_view text) {
  // "100-250" gives 100 ms and 250 ms; "250-250" is refused because the gap would be empty.
  const auto dash = text.find('-');
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  if (dash == std::string_view::npos || !parse_option_number(text.substr(0, dash), from) ||
      !parse_option_number(text.substr(dash + 1), to) || from >= to) {
    return std::nullopt;
  }
  return std::pair{std::chrono::milliseconds(from), std::chrono::milliseconds(to)};
}

}  // namespace

Result<FakeAudioOptions> parse_fake_audio(const std::string& text) {
  const auto parts = backend_option_parts(text, "fake");
  if (!parts) return Error{"unknown audio capture " + text};
  FakeAudioOptions options;
  // Options apply in order and a repeated one replaces the earlier: fail=system followed by
  // fail=mic refuses just the microphone.
  for (const std::string_view part : *parts) {
    if (part.starts_with("gap=")) {
      options.gap = parse_gap(part.substr(4));
      if (!options.gap) return Error{"bad gap in " + text};
    } else if (part == "fail=system") {
      options.fail = AudioRole::System;
    } else if (part == "fail=mic") {
      options.fail = AudioRole::Mic;
    } else if (part.starts_with("format=")) {
      // The name must match the table exactly, capitals included: "I16" is known, "i16" is not.
      const auto format = parse_sample_format(part.substr(7));
      if (!format) return Error{"bad sample format in " + text};
      options.format = *format;
    } else {
      return Error{"bad option " + std::string(part) + " in " + text};
    }
  }
  return options;
}

std::shared_ptr<AudioCaptures> make_fake_audio_captures(FakeAudioOptions options) {
  return std::make_shared<FakeAudioCaptures>(options);
}

std::shared_ptr<AudioCaptures> make_unavailable_audio_captures() {
  return std::make_shared<UnavailableAudioCaptures>();
}

}  // namespace lumaquill::platform
