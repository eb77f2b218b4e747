#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

#include "platform/audio/audio_capture.h"

namespace lumaquill::platform {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

std::shared_ptr<AudioChunkQueue> make_queue() { return std::make_shared<AudioChunkQueue>(1 << 22); }
std::shared_ptr<std::atomic<bool>> make_flag(bool on) {
  return std::make_shared<std::atomic<bool>>(on);
}

struct Started {
  std::shared_ptr<AudioChunkQueue> queue = make_queue();
  std::shared_ptr<std::atomic<bool>> paused = make_flag(false);
  std::shared_ptr<std::atomic<bool>> muted = make_flag(false);
  std::shared_ptr<AudioCapture> capture;
};

Started start(AudioRole role, const std::string& spec = "fake", bool paused = false,
              bool muted = false) {
  Started s;
  s.paused->store(paused);
  s.muted->store(muted);
  auto captures = make_fake_audio_captures(*parse_fake_audio(spec));
  auto capture =
      captures->start({.role = role, .out = s.queue, .paused = s.paused, .muted = s.muted});
  EXPECT_TRUE(capture) << capture.error();
  if (capture) s.capture = *capture;
  return s;
}

// The next chunk, waiting at most a second for it.
std::optional<AudioChunk> next_chunk(AudioChunkQueue& queue) {
  AudioChunk chunk;
  if (queue.pop(chunk, 1s) != AudioChunkQueue::Wait::Chunk) return std::nullopt;
  return chunk;
}

std::vector<float> samples_of(const std::vector<AudioChunk>& chunks) {
  std::vector<float> samples;
  for (const AudioChunk& chunk : chunks) {
    const std::size_t at = samples.size();
    samples.resize(at + chunk.size() / sizeof(float));
    std::memcpy(samples.data() + at, chunk.data(), chunk.size());
  }
  return samples;
}

std::vector<AudioChunk> take_chunks(AudioChunkQueue& queue, int count) {
  std::vector<AudioChunk> chunks;
  for (int i = 0; i < count; ++i) {
    auto chunk = next_chunk(queue);
    if (!chunk) break;
    chunks.push_back(std::move(*chunk));
  }
  return chunks;
}

// The largest change from one sample of a channel to the next: a sine with no jumps stays
// within amplitude × 2π × frequency / rate.
float largest_step(const std::vector<float>& channel) {
  float step = 0;
  for (std::size_t i = 1; i < channel.size(); ++i) {
    step = std::max(step, std::abs(channel[i] - channel[i - 1]));
  }
  return step;
}

bool thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    if (std::getline(comm, line) && line == name) return true;
  }
  return false;
}

TEST(FakeAudioCaptureTest, SpecTextsAreRead) {
  struct Case {
    const char* text;
    bool ok;
    std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> gap;
    std::optional<AudioRole> fail;
  };
  const std::vector<Case> cases{
      {"fake", true, std::nullopt, std::nullopt},
      {"fake:gap=100-300", true, std::pair{100ms, 300ms}, std::nullopt},
      {"fake:fail=mic", true, std::nullopt, AudioRole::Mic},
      {"fake:fail=system:gap=0-50", true, std::pair{0ms, 50ms}, AudioRole::System},
      {"tones", false, {}, {}},
      {"fake:gap=300-100", false, {}, {}},
      {"fake:gap=100", false, {}, {}},
      {"fake:gap=a-b", false, {}, {}},
      {"fake:fail=speaker", false, {}, {}},
      {"fake:loud", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto options = parse_fake_audio(c.text);
    ASSERT_EQ(options.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(options->gap, c.gap);
    EXPECT_EQ(options->fail, c.fail);
  }
  EXPECT_EQ(parse_fake_audio("tones").error(), "unknown audio capture tones");
}

TEST(FakeAudioCaptureTest, EachRoleSendsItsToneIn10msChunks) {
  struct Case {
    AudioRole role;
    std::uint32_t rate;
    std::uint16_t channels;
    double frequency;
    const char* thread;
  };
  const std::vector<Case> cases{
      {AudioRole::System, 48000, 2, 440, "audio-fake-sys"},
      {AudioRole::Mic, 44100, 1, 1000, "audio-fake-mic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(role_name(c.role));
    Started s = start(c.role);
    ASSERT_TRUE(s.capture);
    EXPECT_EQ(s.capture->format().rate, c.rate);
    EXPECT_EQ(s.capture->format().channels, c.channels);
    const std::vector<AudioChunk> chunks = take_chunks(*s.queue, 10);
    ASSERT_EQ(chunks.size(), 10u);
    EXPECT_TRUE(thread_named(c.thread));
    for (const AudioChunk& chunk : chunks) {
      EXPECT_EQ(chunk.size(), c.rate / 100 * c.channels * sizeof(float));
    }
    const std::vector<float> samples = samples_of(chunks);
    std::vector<float> first;
    for (std::size_t i = 0; i < samples.size(); i += c.channels) {
      first.push_back(samples[i]);
      if (c.channels == 2) {
        EXPECT_EQ(samples[i + 1], samples[i]);
      }
    }
    // 0.1 s of the tone crosses zero twice per period.
    int crossings = 0;
    for (std::size_t i = 1; i < first.size(); ++i)
      crossings += (first[i - 1] < 0) != (first[i] < 0);
    EXPECT_NEAR(crossings, 2 * c.frequency / 10, 2);
    const auto [low, high] = std::minmax_element(first.begin(), first.end());
    EXPECT_NEAR(*high, 0.5, 0.02);
    EXPECT_NEAR(*low, -0.5, 0.02);
    EXPECT_LE(largest_step(first), 0.5 * 2 * std::numbers::pi * c.frequency / c.rate * 1.01);
  }
}

TEST(FakeAudioCaptureTest, PausedSoundIsDroppedAndMutedSoundIsSilence) {
  Started paused = start(AudioRole::Mic, "fake", /*paused=*/true);
  AudioChunk chunk;
  // Five chunks' time: none of them may arrive.
  EXPECT_EQ(paused.queue->pop(chunk, 50ms), AudioChunkQueue::Wait::TimedOut);
  paused.paused->store(false);
  EXPECT_TRUE(next_chunk(*paused.queue));

  Started muted = start(AudioRole::System, "fake", false, /*muted=*/true);
  const auto silent = next_chunk(*muted.queue);
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->size(), 480u * 2 * sizeof(float));
  EXPECT_TRUE(std::all_of(silent->begin(), silent->end(), [](std::uint8_t b) { return b == 0; }));
  muted.muted->store(false);
  bool sound = false;
  const auto deadline = Steady::now() + 2s;
  while (!sound && Steady::now() < deadline) {
    const auto next = next_chunk(*muted.queue);
    ASSERT_TRUE(next);
    sound = std::any_of(next->begin(), next->end(), [](std::uint8_t b) { return b != 0; });
  }
  EXPECT_TRUE(sound);
}

TEST(FakeAudioCaptureTest, AGapSendsNothingAndTheToneGoesOnAfterIt) {
  const auto before = Steady::now();
  Started s = start(AudioRole::System, "fake:gap=20-60");
  const std::vector<AudioChunk> chunks = take_chunks(*s.queue, 1);
  const auto after_gap = next_chunk(*s.queue);
  ASSERT_EQ(chunks.size(), 1u);
  ASSERT_TRUE(after_gap);
  EXPECT_GE(Steady::now() - before, 60ms);
  // The chunk after the gap starts where the one before it ended.
  std::vector<float> left;
  const std::vector<float> samples = samples_of({chunks[0], *after_gap});
  for (std::size_t i = 0; i < samples.size(); i += 2) left.push_back(samples[i]);
  EXPECT_LE(largest_step(left), 0.5 * 2 * std::numbers::pi * 440 / 48000 * 1.01);
}

TEST(FakeAudioCaptureTest, TheNamedSourceRefusesToStart) {
  for (const AudioRole failing : {AudioRole::System, AudioRole::Mic}) {
    SCOPED_TRACE(role_name(failing));
    auto captures = make_fake_audio_captures({.fail = failing});
    for (const AudioRole role : {AudioRole::System, AudioRole::Mic}) {
      const auto capture = captures->start({.role = role, .out = make_queue()});
      EXPECT_EQ(capture.has_value(), role != failing);
      if (!capture) {
        EXPECT_EQ(capture.error(), "audio capture failed: the test source refuses");
      }
    }
  }
  const auto refused = make_unavailable_audio_captures()->start({.out = make_queue()});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "audio capture is not available in this build");
}

TEST(FakeAudioCaptureTest, StoppingClosesTheQueueSoon) {
  Started s = start(AudioRole::Mic);
  ASSERT_TRUE(next_chunk(*s.queue));
  const auto stopped = Steady::now();
  s.capture->stop();
  s.capture->stop();
  AudioChunk chunk;
  AudioChunkQueue::Wait wait = AudioChunkQueue::Wait::Chunk;
  while (wait == AudioChunkQueue::Wait::Chunk) wait = s.queue->pop(chunk, 1s);
  EXPECT_EQ(wait, AudioChunkQueue::Wait::Closed);
  EXPECT_LT(Steady::now() - stopped, 500ms);

  // Letting go of a running capture ends its thread before the queue is looked at.
  Started dropped = start(AudioRole::System);
  dropped.capture.reset();
  wait = AudioChunkQueue::Wait::Chunk;
  while (wait == AudioChunkQueue::Wait::Chunk) wait = dropped.queue->pop(chunk, 0ms);
  EXPECT_EQ(wait, AudioChunkQueue::Wait::Closed);
}

TEST(AudioChunkQueueTest, ChunksBeyondTheCapacityAreDroppedAndCounted) {
  AudioChunkQueue queue(10);
  EXPECT_TRUE(queue.push(AudioChunk(6, 1)));
  EXPECT_FALSE(queue.push(AudioChunk(6, 2)));
  EXPECT_TRUE(queue.push(AudioChunk(4, 3)));
  EXPECT_FALSE(queue.push(AudioChunk(1, 4)));
  EXPECT_EQ(queue.dropped_bytes(), 7u);
  AudioChunk chunk;
  ASSERT_EQ(queue.pop(chunk, 0ms), AudioChunkQueue::Wait::Chunk);
  EXPECT_EQ(chunk, AudioChunk(6, 1));
  // Taking a chunk makes room again.
  EXPECT_TRUE(queue.push(AudioChunk(6, 5)));
  EXPECT_EQ(queue.dropped_bytes(), 7u);
}

TEST(AudioChunkQueueTest, AClosedQueueIsDrainedInOrderThenReportsClosed) {
  AudioChunkQueue queue(100);
  AudioChunk chunk;
  EXPECT_EQ(queue.pop(chunk, 1ms), AudioChunkQueue::Wait::TimedOut);
  ASSERT_TRUE(queue.push(AudioChunk(3, 1)));
  ASSERT_TRUE(queue.push(AudioChunk(2, 2)));
  queue.close();
  EXPECT_FALSE(queue.push(AudioChunk(1, 3)));
  EXPECT_EQ(queue.dropped_bytes(), 0u);
  ASSERT_EQ(queue.pop(chunk, 0ms), AudioChunkQueue::Wait::Chunk);
  EXPECT_EQ(chunk, AudioChunk(3, 1));
  ASSERT_EQ(queue.pop(chunk, 0ms), AudioChunkQueue::Wait::Chunk);
  EXPECT_EQ(chunk, AudioChunk(2, 2));
  EXPECT_EQ(queue.pop(chunk, 0ms), AudioChunkQueue::Wait::Closed);
}

TEST(AudioChunkQueueTest, AWaitingPopWakesForAChunkOrTheClose) {
  AudioChunkQueue queue(100);
  AudioChunk chunk;
  std::thread pusher([&] { queue.push(AudioChunk(2, 7)); });
  EXPECT_EQ(queue.pop(chunk, 5s), AudioChunkQueue::Wait::Chunk);
  pusher.join();
  const auto before = Steady::now();
  std::thread closer([&] { queue.close(); });
  EXPECT_EQ(queue.pop(chunk, 5s), AudioChunkQueue::Wait::Closed);
  EXPECT_LT(Steady::now() - before, 1s);
  closer.join();
}

}  // namespace
}  // namespace lumaquill::platform
