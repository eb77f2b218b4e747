#include <pthread.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "platform/audio/audio_capture.h"
#include "platform/backend_options.h"

namespace lumaquill::platform {
namespace {

constexpr auto kChunkSpan = std::chrono::milliseconds(10);
constexpr float kAmplitude = 0.5f;

struct Tone {
  AudioFormat format;
  double frequency;
  const char* thread_name;
};

Tone tone_of(AudioRole role) {
  if (role == AudioRole::System) return {{48000, 2}, 440.0, "audio-fake-sys"};
  return {{44100, 1}, 1000.0, "audio-fake-mic"};
}

bool is_set(const std::shared_ptr<std::atomic<bool>>& flag) { return flag && flag->load(); }

class FakeAudioCapture final : public AudioCapture {
 public:
  FakeAudioCapture(Tone tone, FakeAudioOptions options, AudioCaptureRequest request)
      : tone_(tone), options_(options), request_(std::move(request)) {
    thread_ = std::thread([this] { run(); });
  }
  ~FakeAudioCapture() override {
    stop();
    thread_.join();
  }

  AudioFormat format() const override { return tone_.format; }

  void stop() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), tone_.thread_name);
    const auto start = std::chrono::steady_clock::now();
    auto due = start;
    for (;;) {
      due += kChunkSpan;
      {
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) break;
      }
      if (in_gap(due - start)) continue;
      AudioChunk chunk = next_chunk();
      if (is_set(request_.paused) || !request_.out) continue;
      if (is_set(request_.muted)) std::fill(chunk.begin(), chunk.end(), 0);
      request_.out->push(std::move(chunk));
    }
    if (request_.out) request_.out->close();
  }

  bool in_gap(std::chrono::steady_clock::duration since_start) const {
    return options_.gap && since_start >= options_.gap->first && since_start < options_.gap->second;
  }

  // 10 ms of the tone, going on from where the last chunk ended.
  AudioChunk next_chunk() {
    const std::uint32_t frames = tone_.format.rate / 100;
    const std::uint16_t channels = tone_.format.channels;
    const double step = 2 * std::numbers::pi * tone_.frequency / tone_.format.rate;
    AudioChunk chunk(static_cast<std::size_t>(frames) * channels * sizeof(float));
    std::uint8_t* out = chunk.data();
    for (std::uint32_t i = 0; i < frames; ++i) {
      const float sample = kAmplitude * static_cast<float>(std::sin(phase_));
      phase_ = std::fmod(phase_ + step, 2 * std::numbers::pi);
      for (std::uint16_t c = 0; c < channels; ++c) {
        std::memcpy(out, &sample, sizeof sample);  // the host is little-endian, as the stream is
        out += sizeof sample;
      }
    }
    return chunk;
  }

  const Tone tone_;
  const FakeAudioOptions options_;
  const AudioCaptureRequest request_;
  double phase_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

class FakeAudioCaptures final : public AudioCaptures {
 public:
  explicit FakeAudioCaptures(FakeAudioOptions options) : options_(options) {}

  Result<std::shared_ptr<AudioCapture>> start(AudioCaptureRequest request) override {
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
  Result<std::shared_ptr<AudioCapture>> start(AudioCaptureRequest) override {
    return Error{"audio capture is not available in this build"};
  }
};

// "FROM-TO" in milliseconds, FROM before TO.
std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> parse_gap(
    std::string_view text) {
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
  for (const std::string_view part : *parts) {
    if (part.starts_with("gap=")) {
      options.gap = parse_gap(part.substr(4));
      if (!options.gap) return Error{"bad gap in " + text};
    } else if (part == "fail=system") {
      options.fail = AudioRole::System;
    } else if (part == "fail=mic") {
      options.fail = AudioRole::Mic;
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
