/*
 * Tests the path from a sound source's buffer to the queue the writer reads. The AudioCallback
 * tests call on_buffer directly on the test's thread with a fake clock, so levels, mute, pause,
 * time stamps and dropped buffers can be checked exactly. The StartAudioCapture tests go through
 * start_audio_capture with the fake backend, whose buffers arrive by themselves, and therefore
 * wait on the queue. A start registers a stop sender in the recorder, and stop_audio_captures uses
 * it to end the capture and close the queue.
 */
#include "audio/audio_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "audio/audio_samples.h"
#include "video/recorder/fake_clock.h"

namespace lumaquill::audio {
namespace {

using namespace std::chrono_literals;
using platform::AudioChunk;
using platform::AudioChunkQueue;
using platform::AudioRole;
using platform::SampleFormat;

std::shared_ptr<std::atomic<bool>> flag(bool on = false) {
  return std::make_shared<std::atomic<bool>>(on);
}

std::vector<std::uint8_t> i16_buffer(std::initializer_list<std::int16_t> values) {
  // Two bytes a sample, in the machine's own byte order, as a 16-bit stream would hand them over.
  std::vector<std::uint8_t> out(values.size() * 2);
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

// Takes what is queued now and returns without waiting. That suffices because deliver() has
// already queued its chunk by the time it returns.
std::vector<AudioChunk> drain(AudioChunkQueue& queue) {
  std::vector<AudioChunk> out;
  AudioChunk chunk;
  while (queue.pop(chunk, 0ms) == AudioChunkQueue::Wait::Chunk) out.push_back(chunk);
  return out;
}

// An AudioCallback with everything it reads or writes within the test's reach. The flags and queue
// are shared with it, so a change made here is seen by the next buffer.
struct Callback {
  testing::FakeClock clock;
  std::shared_ptr<std::atomic<bool>> capturing = flag(true);
  std::shared_ptr<std::atomic<bool>> paused = flag();
  std::shared_ptr<std::atomic<bool>> muted = flag();
  std::shared_ptr<AudioChunkQueue> samples = std::make_shared<AudioChunkQueue>(1 << 20);
  std::vector<float> levels;
  // Declared last so that it is destroyed first: it holds a pointer to the clock and a lambda that
  // writes to levels. For the same reason the struct must not be moved once built.
  std::unique_ptr<AudioCallback> callback;

  explicit Callback(AudioRole role = AudioRole::Mic) {
    callback = std::make_unique<AudioCallback>(
        AudioCallbackContext{.role = role,
                             .clock = &clock,
                             .capturing = capturing,
                             .paused = paused,
                             .muted = muted,
                             .samples = samples,
                             .on_level = [this](float level) { levels.push_back(level); }});
  }
  void deliver(const std::vector<std::uint8_t>& bytes, platform::SourceTime time = {}) {
    callback->on_buffer(SampleFormat::I16, bytes, time);
  }
};

TEST(AudioCallbackTest, TheLevelIsTakenBeforeThePauseAndTheMute) {
  Callback c;
  // 16384 / 32768 is 0.5, and with both signs at the same size the root mean square is 0.5 as
  // well.
  const auto half = i16_buffer({16384, -16384, 16384, -16384});
  c.deliver(half);  // sooner than 100 ms after the stream was built: no level yet
  EXPECT_TRUE(c.levels.empty());
  c.clock.advance(99ms);
  c.deliver(half);
  EXPECT_TRUE(c.levels.empty());
  // Completes the 100 ms since the callback was built; at 99 ms there was still no level.
  c.clock.advance(1ms);
  c.muted->store(true);
  c.deliver(half);
  ASSERT_EQ(c.levels.size(), 1u);
  EXPECT_FLOAT_EQ(c.levels[0], 0.5f);  // what the microphone hears, muted or not

  // All three buffers were queued, including the two that came too early for a level: the interval
  // limits levels, not sound.
  auto chunks = drain(*c.samples);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(to_float_samples(SampleFormat::F32, chunks[0].bytes),
            (std::vector<float>{0.5f, -0.5f, 0.5f, -0.5f}));
  EXPECT_EQ(chunks[2].bytes, std::vector<std::uint8_t>(16, 0));  // muted: silence, same length

  c.paused->store(true);
  // Another full interval, since the last level started the wait afresh.
  c.clock.advance(100ms);
  c.deliver(half);
  EXPECT_EQ(c.levels.size(), 2u);  // a paused recording still shows its level
  EXPECT_TRUE(drain(*c.samples).empty());

  c.paused->store(false);
  c.clock.advance(100ms);
  c.deliver({});  // an empty buffer: level 0 and an empty message
  EXPECT_EQ(c.levels.back(), 0.0f);
  chunks = drain(*c.samples);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_TRUE(chunks[0].bytes.empty());
}

// 10 ms buffers of a source held up, then delivering its backlog at once: each chunk keeps the
// time its sound was heard, from the source's own clock, placed where the least late buffer
// put it; one that comes sooner than any before moves that place, and so the times after it.
TEST(AudioCallbackTest, EachChunkIsStampedWithWhenItWasHeardHoweverLateItComes) {
  Callback c(AudioRole::System);
  const auto t0 = c.clock.now();
  const auto buffer = i16_buffer({100, 100});
  // The start and end of a 10 ms buffer on the source's own clock. The times are simply stated and
  // do not follow from the two samples delivered.
  const auto at = [](int ms) {
    return platform::SourceTime{std::chrono::milliseconds(ms), std::chrono::milliseconds(ms + 10)};
  };
  c.clock.advance(15ms);
  c.deliver(buffer, at(0));  // 5 ms after its sound ended
  // The clock now reads 315 ms while these buffers end at 20, 30 and 40, so they are 295, 285 and
  // 275 ms late. None beats the 5 ms seen first, so the offset stays at 5.
  c.clock.advance(300ms);    // held up: three buffers at once, 300 ms late
  for (int ms : {10, 20, 30}) c.deliver(buffer, at(ms));
  c.clock.advance(2ms);
  c.deliver(buffer, at(305));  // sooner than any before: its sound ended 2 ms ago
  const std::vector<AudioChunk> chunks = drain(*c.samples);
  std::vector<std::chrono::nanoseconds> heard;
  for (const AudioChunk& chunk : chunks) heard.push_back(chunk.heard - t0);
  // Each stamp is the buffer's start plus the smallest lateness so far: 0, 10, 20 and 30 plus 5,
  // then 305 + 2 = 307, because the last buffer ended at 315 and came at 317.
  EXPECT_EQ(heard, (std::vector<std::chrono::nanoseconds>{5ms, 15ms, 25ms, 35ms, 307ms}));
}

TEST(AudioCallbackTest, AStoppedCaptureAndTheSystemSoundNeverReport) {
  Callback stopped;
  stopped.capturing->store(false);
  // Far beyond the 100 ms interval, so a missing level is due to the capturing flag and not to the
  // clock.
  stopped.clock.advance(1s);
  stopped.deliver(i16_buffer({1000}));
  EXPECT_TRUE(stopped.levels.empty());
  EXPECT_TRUE(drain(*stopped.samples).empty());

  Callback system(AudioRole::System);
  system.clock.advance(1s);
  system.deliver(i16_buffer({1000, 1000}));
  EXPECT_TRUE(system.levels.empty());
  // The system sound is still recorded; it is only its level that is not reported.
  EXPECT_EQ(drain(*system.samples).size(), 1u);
}

TEST(AudioCallbackTest, AFullQueueDropsTheBufferAndCountsIt) {
  Callback c;
  // Room for two floats. The limit applies to the converted samples, not to the 16-bit input.
  c.samples->set_capacity(8);
  c.deliver(i16_buffer({1, 2}));  // 8 float bytes: fits
  c.deliver(i16_buffer({3}));     // does not
  EXPECT_EQ(drain(*c.samples).size(), 1u);
  // Counted in float bytes: the one dropped sample came in as 2 bytes but counts as 4.
  EXPECT_EQ(c.samples->dropped_bytes(), 4u);
}

TEST(AudioCallbackTest, PayloadsCarryTheirFields) {
  EXPECT_EQ(mic_level_payload(0.25f).dump(), R"({"level":0.25})");
  // JSON has no way to write NaN, so the level becomes null.
  EXPECT_EQ(mic_level_payload(std::nanf("")).dump(), R"({"level":null})");
  EXPECT_EQ(audio_error_payload("mic", "gone")["role"], "mic");
  EXPECT_EQ(audio_error_payload("mic", "gone")["error"], "gone");
}

// What start_audio_capture needs from its caller. In the tests it is declared before the captures,
// so the recorder, clock and queue outlive the stream that uses them.
struct Started {
  AudioRecorder recorder;
  testing::FakeClock clock;
  std::shared_ptr<AudioChunkQueue> samples = std::make_shared<AudioChunkQueue>(0);
};

TEST(StartAudioCaptureTest, RefusalsComeBackBeforeAnyStopIsRegistered) {
  const struct {
    const char* options;
    AudioRole role;
    // No value asks for no device by name. A given name must match exactly, case included: "fake
    // microphone" is refused although "Fake Microphone" starts in the next test.
    std::optional<std::string> device;
    const char* error;
  } cases[] = {
      {"fake:format=F64", AudioRole::Mic, std::nullopt, "unsupported sample format F64"},
      {"fake:format=U32", AudioRole::System, std::nullopt, "unsupported sample format U32"},
      {"fake", AudioRole::Mic, "", "Input device '' not found"},
      {"fake", AudioRole::Mic, "fake microphone", "Input device 'fake microphone' not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    Started s;
    auto captures = platform::make_fake_audio_captures(*platform::parse_fake_audio(c.options));
    auto started = start_audio_capture(s.recorder, *captures, s.clock,
                                       {.role = c.role, .device = c.device, .samples = s.samples});
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.error);
    // A sender left behind by a failed start would have a later stop signal a capture that never
    // ran.
    EXPECT_TRUE(s.recorder.stop_senders.empty());
  }
}

TEST(StartAudioCaptureTest, TheStopEndsTheCaptureAndClosesItsQueue) {
  Started s;
  auto captures = platform::make_fake_audio_captures({.format = SampleFormat::I16});
  auto started = start_audio_capture(
      s.recorder, *captures, s.clock,
      {.role = AudioRole::Mic, .device = "Fake Microphone", .samples = s.samples});
  ASSERT_TRUE(started) << started.error();
  EXPECT_EQ(started->rate, 44100u);
  EXPECT_EQ(started->channels, 1u);
  EXPECT_EQ(started->sample, SampleFormat::F32);  // what the queue carries
  ASSERT_EQ(s.recorder.stop_senders.size(), 1u);
  AudioChunk chunk;
  ASSERT_EQ(s.samples->pop(chunk, 1s), AudioChunkQueue::Wait::Chunk);
  // 441 samples are 10 ms at 44100 Hz in mono.
  EXPECT_EQ(chunk.bytes.size(), 441u * 4);  // 10 ms of 16-bit samples, as floats

  // Muting reaches the running capture through the recorder's flag.
  s.recorder.mic_muted->store(true);
  bool silent = false;
  // Chunks queued before the flag was set still carry the tone, so up to 100 are read until one is
  // all zeros.
  for (int i = 0; i < 100 && !silent; ++i) {
    ASSERT_EQ(s.samples->pop(chunk, 1s), AudioChunkQueue::Wait::Chunk);
    silent = chunk.bytes == std::vector<std::uint8_t>(chunk.bytes.size(), 0);
  }
  EXPECT_TRUE(silent);

  // Moves the fake clock on, so the closing time checked below cannot be mistaken for the starting
  // time.
  s.clock.advance(2s);
  stop_audio_captures(s.recorder);
  // Chunks still queued come out before Closed does. A pop that times out ends the loop as well,
  // and the check after it then fails.
  auto wait = AudioChunkQueue::Wait::Chunk;
  while (wait == AudioChunkQueue::Wait::Chunk) wait = s.samples->pop(chunk, 1s);
  EXPECT_EQ(wait, AudioChunkQueue::Wait::Closed);
  EXPECT_EQ(s.samples->closed_at(), s.clock.now());  // the writer ends the sound there
}

}  // namespace
}  // namespace lumaquill::audio
