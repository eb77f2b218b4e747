/*
 * Drives the fake audio sources through the capture interface and checks the tone, the times and
 * the refusals they give. start() parses a spec text, opens one role and lets the stream's
 * callback push each buffer into a queue, from which the tests pop chunks with a time limit. The
 * signal checks turn the chunk bytes back into floats and measure peaks, zero crossings and the
 * step from sample to sample. The queue and the format counter are the only state that the
 * callback and the test share.
 */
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

// What a test holds while a stream runs. The callback copies both shared pointers, so the queue
// and the counter last as long as it does, whatever the order of destruction here. `capture` stays
// null when the start fails, so a test must check it before use.
struct Started {
  std::shared_ptr<AudioChunkQueue> queue = make_queue();
  std::shared_ptr<AudioCapture> capture;
  std::shared_ptr<std::atomic<int>> formats_seen = std::make_shared<std::atomic<int>>(0);
};

// Each buffer lands in the queue as it came; `formats_seen` counts buffers whose format is not
// the one the stream reports.
Started start(AudioRole role, const std::string& text = "fake") {
  Started s;
  auto captures = make_fake_audio_captures(*parse_fake_audio(text));
  // Precondition: `text` must be a valid spec, since both parse results are dereferenced
  // unchecked.
  const SampleFormat expected = parse_fake_audio(text)->format;
  // `captures` goes out of scope when this function returns, while the stream it started runs on
  // in the caller's hands.
  auto capture = captures->start(
      {.role = role,
       .on_buffer = [queue = s.queue, wrong = s.formats_seen, expected](
                        SampleFormat format, std::span<const std::uint8_t> bytes, SourceTime time) {
         if (format != expected) ++*wrong;
         // The chunk's time is the tone's own, counted from the instant zero.
         queue->push({{bytes.begin(), bytes.end()}, Clock::Instant(time.begin)});
       }});
  // EXPECT and not ASSERT, because ASSERT returns nothing and so cannot stand in a function that
  // returns a value.
  EXPECT_TRUE(capture) << capture.error();
  if (capture) s.capture = *capture;
  return s;
}

// The next chunk, waiting at most a second for it.
std::optional<AudioChunk> next_chunk(AudioChunkQueue& queue) {
  AudioChunk chunk;
  // A timeout, like any other outcome that is not a chunk, becomes nullopt, so a stream that sends
  // nothing fails the test after a second instead of hanging it.
  if (queue.pop(chunk, 1s) != AudioChunkQueue::Wait::Chunk) return std::nullopt;
  return chunk;
}

// Joins the chunks into one run of floats, with the channels still interleaved. Only for F32
// streams, and each chunk's length must be a multiple of 4: the resize divides by sizeof(float)
// while the copy takes all the bytes.
std::vector<float> samples_of(const std::vector<AudioChunk>& chunks) {
  std::vector<float> samples;
  for (const AudioChunk& chunk : chunks) {
    const std::size_t at = samples.size();
    samples.resize(at + chunk.bytes.size() / sizeof(float));
    std::memcpy(samples.data() + at, chunk.bytes.data(), chunk.bytes.size());
  }
  return samples;
}

// Stops at the first chunk that fails to come, so the result can be shorter than `count` and
// callers check its size before indexing.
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
  // Zero is also the answer for fewer than two samples.
  float step = 0;
  for (std::size_t i = 1; i < channel.size(); ++i) {
    step = std::max(step, std::abs(channel[i] - channel[i - 1]));
  }
  return step;
}

// Linux lists a process's threads under /proc/self/task, with each name in that thread's `comm`.
// The kernel keeps at most 15 characters, so a longer name would not match; "audio-fake-sys" has
// 14. A thread that ends during the walk just fails to read and is passed over.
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
  // Options follow the colon and can be combined. A gap may begin at 0, but one that ends before
  // it begins, lacks its end or has letters for numbers is refused, as are unknown roles and
  // options.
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
    // Refused rows stop here: their `gap` and `fail` are only fillers, and there are no options to
    // read.
    if (!c.ok) continue;
    EXPECT_EQ(options->gap, c.gap);
    EXPECT_EQ(options->fail, c.fail);
  }
  // Format names are matched by case: I16 is read, i16 is not.
  EXPECT_EQ(parse_fake_audio("fake:format=I16")->format, SampleFormat::I16);
  EXPECT_FALSE(parse_fake_audio("fake:format=i16"));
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
    // Looked up while the capture is still held, since the name disappears with the thread.
    EXPECT_TRUE(thread_named(c.thread));
    for (const AudioChunk& chunk : chunks) {
      // 10 ms is a hundredth of the rate: 480 frames × 2 channels × 4 bytes = 3840 for the system,
      // 441 × 1 × 4 = 1764 for the microphone.
      EXPECT_EQ(chunk.bytes.size(), c.rate / 100 * c.channels * sizeof(float));
    }
    const std::vector<float> samples = samples_of(chunks);
    // One channel alone, taken by stepping over whole frames; in stereo the other must equal it
    // sample for sample.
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
    // 88 crossings are expected at 440 Hz and 200 at 1000 Hz; the slack of 2 allows for where the
    // window's ends fall.
    EXPECT_NEAR(crossings, 2 * c.frequency / 10, 2);
    const auto [low, high] = std::minmax_element(first.begin(), first.end());
    EXPECT_NEAR(*high, 0.5, 0.02);
    EXPECT_NEAR(*low, -0.5, 0.02);
    // About 0.029 at 440 Hz and 0.072 at 1000 Hz. Only the 440 Hz row can show a phase that
    // restarts with each chunk: 10 ms holds 4.4 of its periods, but exactly ten at 1000 Hz, where
    // a restart leaves no jump.
    EXPECT_LE(largest_step(first), 0.5 * 2 * std::numbers::pi * c.frequency / c.rate * 1.01);
  }
}

TEST(FakeAudioCaptureTest, OtherSampleFormatsCarryTheSameTone) {
  const struct {
    const char* text;
    std::size_t bytes;
    float peak;  // the tone's peak as that format stores it
  } cases[] = {{"fake:format=I16", 2, 0.5f * 32767}, {"fake:format=U8", 1, 128 + 0.5f * 127}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Started s = start(AudioRole::Mic, c.text);
    const auto chunk = next_chunk(*s.queue);
    ASSERT_TRUE(chunk);
    // 441 samples are 10 ms of one channel at 44100 Hz.
    EXPECT_EQ(chunk->bytes.size(), 441u * c.bytes);
    float high = 0;
    for (std::size_t i = 0; i < chunk->bytes.size(); i += c.bytes) {
      // Two-byte samples are copied out, as the byte buffer promises no alignment for an int16. U8
      // needs no copy; its silence is 128, so half amplitude peaks at 191.5, against 16383.5 for
      // I16.
      float v = c.bytes == 2 ? [&] {
        std::int16_t x;
        std::memcpy(&x, chunk->bytes.data() + i, 2);
        return static_cast<float>(x);
      }()
                             : static_cast<float>(chunk->bytes[i]);
      high = std::max(high, v);
    }
    EXPECT_NEAR(high, c.peak, c.peak * 0.02);
    // The callback counts a wrong format before it pushes, so once a chunk has been popped its own
    // check is already in the counter.
    EXPECT_EQ(*s.formats_seen, 0);
    EXPECT_EQ(s.capture->format().sample, parse_fake_audio(c.text)->format);
  }
}

// The tone's clock runs on through the gap: the chunk after it says it begins 50 ms after the
// first.
TEST(FakeAudioCaptureTest, AGapSendsNothingAndTheToneGoesOnAfterIt) {
  // Taken before the start, so a slow machine can only lengthen the measured time and never break
  // the lower bound.
  const auto before = Steady::now();
  Started s = start(AudioRole::System, "fake:gap=20-60");
  const std::vector<AudioChunk> chunks = take_chunks(*s.queue, 1);
  const auto after_gap = next_chunk(*s.queue);
  ASSERT_EQ(chunks.size(), 1u);
  ASSERT_TRUE(after_gap);
  EXPECT_GE(Steady::now() - before, 60ms);
  EXPECT_EQ(chunks[0].heard.time_since_epoch(), 0ms);
  EXPECT_EQ(after_gap->heard.time_since_epoch(), 50ms);
  // The chunk after the gap starts where the one before it ended.
  std::vector<float> left;
  const std::vector<float> samples = samples_of({chunks[0], *after_gap});
  for (std::size_t i = 0; i < samples.size(); i += 2) left.push_back(samples[i]);
  // The time jumps over the gap but the wave does not. For a sine that starts at zero, the first
  // chunk ends at 4.4 periods, near 0.29, while 50 ms is 22 whole periods, back at zero. A tone
  // computed from the chunk's time would thus jump by about 0.29, ten times the limit of 0.029.
  EXPECT_LE(largest_step(left), 0.5 * 2 * std::numbers::pi * 440 / 48000 * 1.01);
}

TEST(FakeAudioCaptureTest, TheNamedSourceRefusesToStart) {
  for (const AudioRole failing : {AudioRole::System, AudioRole::Mic}) {
    SCOPED_TRACE(role_name(failing));
    auto captures = make_fake_audio_captures({.fail = failing});
    for (const AudioRole role : {AudioRole::System, AudioRole::Mic}) {
      const auto capture = captures->start({.role = role});
      EXPECT_EQ(capture.has_value(), role != failing);
      if (!capture) {
        EXPECT_EQ(capture.error(), "audio capture failed: the test source refuses");
      }
    }
  }
  // A device name is refused in the same words that PulseAudio capture uses for a name it cannot
  // find.
  const auto named =
      make_fake_audio_captures({})->start({.role = AudioRole::Mic, .device = "fake microphone"});
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), "Input device 'fake microphone' not found");
  const auto refused = make_unavailable_audio_captures()->start({});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "audio capture is not available in this build");
}

TEST(FakeAudioCaptureTest, NoBufferComesOnceStopped) {
  Started s = start(AudioRole::Mic);
  // Waits for one chunk so that stop() meets a stream that is already sending.
  ASSERT_TRUE(next_chunk(*s.queue));
  const auto stopped = Steady::now();
  s.capture->stop();
  // A second stop must be harmless; the time limit below covers both calls.
  s.capture->stop();
  EXPECT_LT(Steady::now() - stopped, 500ms);
  AudioChunk chunk;
  // Empties out what was queued before the stop, so that the last pop can only see a buffer sent
  // after it.
  while (s.queue->pop(chunk, 0ms) == AudioChunkQueue::Wait::Chunk) {
  }
  // Three buffers' time: a stream still running would have sent them.
  EXPECT_EQ(s.queue->pop(chunk, 30ms), AudioChunkQueue::Wait::TimedOut);
}

}  // namespace
}  // namespace lumaquill::platform
