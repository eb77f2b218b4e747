#include "video/recorder/audio_pipe_writer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/process/child_process.h"

namespace lumaquill::video::recorder {
namespace {

using namespace std::chrono_literals;
using platform::AudioChunk;
using platform::AudioChunkQueue;
using platform::AudioFormat;

constexpr AudioFormat kStereo48k{48000, 2};
constexpr AudioFormat kMono44k{44100, 1};

TEST(AudioPipeWriterTest, StreamFiguresAndSilenceFill) {
  struct Case {
    const char* what;
    AudioFormat format;
    std::uint64_t frame_size;
    double bytes_per_second;
    std::uint64_t minimum_fill;
    Nanos active;
    std::uint64_t written;
    std::uint64_t fill;
  };
  const std::vector<Case> cases{
      {"48 kHz stereo lagging 40,000 bytes", kStereo48k, 8, 384000, 15360, 10s, 3'800'000, 40'000},
      {"48 kHz stereo lagging below the minimum", kStereo48k, 8, 384000, 15360, 10s, 3'830'000, 0},
      {"a stream ahead of the clock", kStereo48k, 8, 384000, 15360, 10s, 3'900'000, 0},
      {"44.1 kHz mono: whole frames only", kMono44k, 4, 176400, 7056, 10s, 1'764'000 - 10'002,
       10'000},
      {"no channels count as one", {48000, 0}, 4, 192000, 7680, 1s, 0, 192'000},
      {"a lag of exactly the minimum", kStereo48k, 8, 384000, 15360, 1s, 384'000 - 15'360, 15'360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AudioStreamFormat stream = audio_stream_format(c.format);
    EXPECT_EQ(stream.frame_size, c.frame_size);
    EXPECT_EQ(stream.bytes_per_second, c.bytes_per_second);
    EXPECT_EQ(stream.minimum_fill, c.minimum_fill);
    EXPECT_EQ(silence_fill(stream, c.active, c.written), c.fill);
  }
}

// 48 kHz stereo, 10 s into the recording: the clock stands at 3,840,000 bytes.
TEST(AudioPipeWriterTest, SoundTooLateForItsTimeIsCutSoTheRestEndsLevel) {
  const AudioStreamFormat stream = audio_stream_format(kStereo48k);
  const struct {
    const char* what;
    std::uint64_t written;
    std::uint64_t size;
    std::uint64_t excess;
  } cases[] = {
      {"a chunk that ends level", 3'836'160, 3'840, 0},
      {"behind the clock", 3'000'000, 3'840, 0},
      {"ahead by the minimum fill: left alone", 3'840'000, 15'360, 0},
      {"a backlog after silence was filled", 3'840'000, 192'000, 192'000},
      {"a backlog whose tail is now", 3'700'000, 192'000, 52'000},
      {"whole frames, rounded so nothing stays ahead", 3'700'003, 192'000, 52'008},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(excess_bytes(stream, 10s, c.written, c.size), c.excess) << c.what;
  }
}

// The same clock, after 7,680 bytes (40 ms) of silence stood in for a held-up source: its late
// sound is cut as far as it puts the stream ahead, even within the minimum fill, never beyond
// the silence given for it.
TEST(AudioPipeWriterTest, ASpellFilledWithSilenceLosesItsLateSound) {
  const AudioStreamFormat stream = audio_stream_format(kStereo48k);
  const struct {
    const char* what;
    std::uint64_t written, size, filled, dropped;
  } cases[] = {
      {"ends level: nothing", 3'836'160, 3'840, 7'680, 0},
      {"behind the clock: nothing", 3'000'000, 3'840, 7'680, 0},
      {"ahead within the minimum fill", 3'840'000, 3'840, 7'680, 3'840},
      {"the tail is now", 3'838'000, 3'840, 7'680, 1'840},
      {"no more than the silence given", 3'840'000, 15'360, 7'680, 7'680},
      {"no silence given: nothing", 3'840'000, 3'840, 0, 0},
      {"whole frames", 3'838'003, 3'840, 7'680, 1'848},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(backlog_bytes(stream, 10s, c.written, c.size, c.filled), c.dropped) << c.what;
  }
}

TEST(AudioPipeWriterTest, SummaryGivesSecondsWithTwoDecimals) {
  EXPECT_EQ(
      audio_writer_summary("system", audio_stream_format(kStereo48k),
                           {.written = 3'840'000, .captured = 3'800'000, .silence = 40'000}, 10s),
      "[audio] system writer finished: 10.00s audio (9.90s captured, 0.10s silence fill), "
      "10.00s active clock");
  EXPECT_EQ(audio_writer_summary("mic", audio_stream_format(kMono44k), {}, 1234567891ns),
            "[audio] mic writer finished: 0.00s audio (0.00s captured, 0.00s silence fill), "
            "1.23s active clock");
}

TEST(AudioPipeWriterTest, SilenceIsCheckedOnlyWhileTheClockHasRunSettled) {
  const Instant t0{1000s};
  RecordingClock running;
  running.start(t0);
  RecordingClock paused = running;
  paused.open_pause(t0 + 2s);
  RecordingClock resumed = paused;
  resumed.close_pause(t0 + 5s);
  struct Case {
    const char* what;
    RecordingClock clock;
    Instant now;
    std::optional<Nanos> time;
  };
  const std::vector<Case> cases{
      {"not started", RecordingClock{}, t0 + 1s, std::nullopt},
      {"just started", running, t0 + 249ms, std::nullopt},
      {"settled after the start", running, t0 + 250ms, 250ms},
      {"paused", paused, t0 + 3s, std::nullopt},
      {"just resumed", resumed, t0 + 5100ms, std::nullopt},
      {"settled after the resume", resumed, t0 + 6s, 3s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(silence_check_time(c.clock, c.now), c.time);
  }
}

// Stands still at one instant, counting its readers: the writer reads it once per quiet wait.
class StillClock final : public platform::Clock {
 public:
  explicit StillClock(Instant at) : at_(at) {}
  Instant now() override {
    reads_.fetch_add(1);
    return at_;
  }
  void sleep_until(Instant) override {}
  int reads() const { return reads_.load(); }

 private:
  Instant at_;
  std::atomic<int> reads_{0};
};

// Everything read from a pipe until its write end is closed, on a thread of its own.
class PipeDrain {
 public:
  explicit PipeDrain(int fd)
      : thread_([this, fd] {
          std::uint8_t buffer[65536];
          for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes_.insert(bytes_.end(), buffer, buffer + n);
          }
        }) {}
  std::vector<std::uint8_t> finish() {
    thread_.join();
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::thread thread_;
};

struct WriterRig {
  std::shared_ptr<AudioChunkQueue> chunks = std::make_shared<AudioChunkQueue>(1 << 24);
  StillClock clock{Instant{1000s}};
  SharedRecordingClock recording_clock;
  platform::process::Pipe pipe = *platform::process::make_pipe();

  AudioPipeWriterInput input(AudioFormat format = kStereo48k) {
    return {.role = "system",
            .format = format,
            .chunks = chunks,
            .fd = pipe.write.get(),
            .clock = clock,
            .recording_clock = recording_clock};
  }
};

AudioChunk pattern(std::size_t size, std::uint8_t seed) {
  AudioChunk chunk(size);
  for (std::size_t i = 0; i < size; ++i) chunk[i] = static_cast<std::uint8_t>(seed + i * 7);
  return chunk;
}

TEST(AudioPipeWriterTest, ChunksGoIntoThePipeWholeAndInOrder) {
  WriterRig rig;
  rig.recording_clock.with([](RecordingClock& c) { c.start(Instant{1000s}); });
  // One chunk larger than the pipe holds, so the writer must go on after partial writes.
  const std::vector<AudioChunk> sent{pattern(3840, 1), pattern(200'000, 2), AudioChunk{},
                                     pattern(8, 3)};
  std::vector<std::uint8_t> expected;
  for (const AudioChunk& chunk : sent) {
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    ASSERT_TRUE(rig.chunks->push(chunk));
  }
  rig.chunks->close();
  PipeDrain drain(rig.pipe.read.get());
  const AudioWriterCounts counts = run_audio_pipe_writer(rig.input());
  rig.pipe.write.reset();
  EXPECT_EQ(drain.finish(), expected);
  EXPECT_EQ(counts.written, expected.size());
  EXPECT_EQ(counts.captured, expected.size());
  EXPECT_EQ(counts.silence, 0u);
}

// A source gone quiet is filled with zeros level with the clock, once it has run settled for
// 0.25 s; while the clock is paused or has just resumed, nothing is added.
TEST(AudioPipeWriterTest, QuietSourceIsFilledLevelWithTheRunningClock) {
  const Instant now{1000s};
  struct Case {
    const char* what;
    std::function<void(RecordingClock&)> clock;
    std::uint64_t silence;
  };
  const std::vector<Case> cases{
      {"running for 1 s", [&](RecordingClock& c) { c.start(now - 1s); }, 384'000},
      {"paused",
       [&](RecordingClock& c) {
         c.start(now - 1s);
         c.open_pause(now - 500ms);
       },
       0},
      {"resumed 100 ms ago",
       [&](RecordingClock& c) {
         c.start(now - 2s);
         c.open_pause(now - 1s);
         c.close_pause(now - 100ms);
       },
       0},
      {"not started", [](RecordingClock&) {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    rig.recording_clock.with(c.clock);
    PipeDrain drain(rig.pipe.read.get());
    auto writer =
        std::async(std::launch::async, [&rig] { return run_audio_pipe_writer(rig.input()); });
    // Two quiet waits: the first brings the stream level, the second finds nothing to add.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (rig.clock.reads() < 2 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    rig.chunks->close();
    const AudioWriterCounts counts = writer.get();
    rig.pipe.write.reset();
    const std::vector<std::uint8_t> bytes = drain.finish();
    EXPECT_GE(rig.clock.reads(), 2);
    EXPECT_EQ(counts.silence, c.silence);
    EXPECT_EQ(counts.written, c.silence);
    ASSERT_EQ(bytes.size(), counts.written);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

// Sound from before recording time is dropped; the first chunk after it lands where it was
// heard, so that a capture that began late still starts in step with the video.
TEST(AudioPipeWriterTest, TheFirstChunkIsPlacedAtItsTime) {
  const Instant now{1000s};
  struct Case {
    const char* what;
    std::function<void(RecordingClock&)> clock;
    std::uint64_t lead;  // zero bytes before the chunk
    bool kept;
  };
  const std::vector<Case> cases{
      // 10 ms of sound heard by now, 1 s into the recording: 0.99 s of silence before it.
      {"late by a second", [&](RecordingClock& c) { c.start(now - 1s); }, 384'000 - 3840, true},
      {"just started", [&](RecordingClock& c) { c.start(now); }, 0, true},
      {"not started", [](RecordingClock&) {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    rig.recording_clock.with(c.clock);
    const AudioChunk captured = pattern(3840, 9);
    ASSERT_TRUE(rig.chunks->push(captured));
    rig.chunks->close();
    PipeDrain drain(rig.pipe.read.get());
    const AudioWriterCounts counts = run_audio_pipe_writer(rig.input());
    rig.pipe.write.reset();
    const std::vector<std::uint8_t> bytes = drain.finish();
    EXPECT_EQ(counts.captured, c.kept ? captured.size() : 0u);
    EXPECT_EQ(counts.silence, c.lead);
    ASSERT_EQ(bytes.size(), counts.written);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(c.lead),
                            [](std::uint8_t b) { return b == 0; }));
    if (c.kept) {
      EXPECT_TRUE(std::equal(captured.begin(), captured.end(),
                             bytes.begin() + static_cast<std::ptrdiff_t>(c.lead)));
    }
  }
}

TEST(AudioPipeWriterTest, WriterEndsWhenTheReaderHasGone) {
  platform::process::ignore_sigpipe();
  WriterRig rig;
  rig.recording_clock.with([](RecordingClock& c) { c.start(Instant{1000s}); });
  rig.pipe.read.reset();
  ASSERT_TRUE(rig.chunks->push(pattern(3840, 4)));
  ASSERT_TRUE(rig.chunks->push(pattern(3840, 5)));
  // The queue stays open: only the failed write can end the writer.
  auto writer =
      std::async(std::launch::async, [&rig] { return run_audio_pipe_writer(rig.input()); });
  const bool ended = writer.wait_for(5s) == std::future_status::ready;
  rig.chunks->close();
  ASSERT_TRUE(ended);
  const AudioWriterCounts counts = writer.get();
  EXPECT_EQ(counts.written, 0u);
  EXPECT_EQ(counts.captured, 0u);
}

}  // namespace
}  // namespace lumaquill::video::recorder
