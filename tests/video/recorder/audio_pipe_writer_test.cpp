#include "video/recorder/audio_pipe_writer.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <span>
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

// 48 kHz stereo: a quiet source is kept within two seconds of the clock, never nearer.
TEST(AudioPipeWriterTest, AQuietSourceIsFilledOnlyPastTheQuietLimit) {
  const AudioStreamFormat stream = audio_stream_format(kStereo48k);
  const struct {
    const char* what;
    Nanos active;
    std::uint64_t written, fill;
  } cases[] = {
      {"within the limit", 2s, 0, 0},
      {"a second past it", 3s, 0, 384'000},
      {"past it by less than the minimum fill", 2030ms, 0, 0},
      {"level with the limit", 3s, 384'000, 0},
      {"whole frames", 3s, 3, 383'992},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quiet_fill(stream, c.active, c.written), c.fill) << c.what;
  }
}

// 7,680 bytes (40 ms) of silence stood in for a quiet spell, the stream 10 s (3,840,000 bytes)
// long: sound heard in the spell is dropped as far as it overlaps, never beyond the silence
// given for it.
TEST(AudioPipeWriterTest, SoundWhosePlaceWasGivenToSilenceIsLeftOut) {
  const AudioStreamFormat stream = audio_stream_format(kStereo48k);
  const struct {
    const char* what;
    Nanos heard;
    std::uint64_t size, filled, dropped;
  } cases[] = {
      {"heard where the stream ends: nothing", 10s, 3'840, 7'680, 0},
      {"heard later: nothing", 11s, 3'840, 7'680, 0},
      {"heard 10 ms before the end", 9990ms, 7'680, 7'680, 3'840},
      {"no more than the silence given", 9s, 384'000, 7'680, 7'680},
      {"no more than the chunk", 9990ms, 1'000, 7'680, 1'000},
      {"no silence given: kept whole", 9s, 3'840, 0, 0},
      {"whole frames", 9'999'990'000ns, 3'840, 7'680, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overlap_bytes(stream, c.heard, 3'840'000, c.size, c.filled), c.dropped) << c.what;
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

// Stands at the instant the test sets, counting its readers: the writer reads it once per
// quiet wait.
class StillClock final : public platform::Clock {
 public:
  explicit StillClock(Instant at) : at_(at) {}
  Instant now() override {
    reads_.fetch_add(1);
    return at_.load();
  }
  void sleep_until(Instant) override {}
  void set(Instant at) { at_.store(at); }
  int reads() const { return reads_.load(); }
  // Waits (at most 5 s) until the writer has read the clock `count` more times.
  void wait_reads(int count) {
    const int until = reads() + count;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (reads() < until && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_GE(reads(), until);
  }

 private:
  std::atomic<Instant> at_;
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

const Instant kStart{1000s};

// `size` bytes that tell where they came from, heard at `heard`.
AudioChunk pattern(std::size_t size, std::uint8_t seed, Instant heard = kStart) {
  AudioChunk chunk{std::vector<std::uint8_t>(size), heard};
  for (std::size_t i = 0; i < size; ++i) chunk.bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return chunk;
}

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(AudioPipeWriterTest, ChunksGoIntoThePipeWholeAndInOrder) {
  WriterRig rig;
  rig.recording_clock.with([](RecordingClock& c) { c.start(Instant{1000s}); });
  // One chunk larger than the pipe holds, so the writer must go on after partial writes; each
  // heard where the one before ended.
  const std::vector<AudioChunk> sent{pattern(3840, 1), pattern(200'000, 2, kStart + 10ms),
                                     AudioChunk{{}, kStart + 530833us},
                                     pattern(8, 3, kStart + 530833us)};
  std::vector<std::uint8_t> expected;
  for (const AudioChunk& chunk : sent) {
    expected.insert(expected.end(), chunk.bytes.begin(), chunk.bytes.end());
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

// A source whose buffers come late and in bursts, as on a busy machine: 10 ms chunks heard one
// after the other over a second, delivered 50 ms late, then held up for 350 ms and for 500 ms.
// Every chunk goes into the pipe whole and in order, no silence between them, however long the
// writer waited for them; the stream ends level with the capture's end.
TEST(AudioPipeWriterTest, SoundThatComesLateAndInBurstsIsKeptWholeInItsPlace) {
  WriterRig rig;
  rig.recording_clock.with([](RecordingClock& c) { c.start(kStart); });
  std::vector<AudioChunk> sent;
  std::vector<std::uint8_t> expected;
  for (int i = 0; i < 100; ++i) {
    sent.push_back(pattern(3840, static_cast<std::uint8_t>(i + 1), kStart + i * 10ms));
    expected.insert(expected.end(), sent.back().bytes.begin(), sent.back().bytes.end());
  }
  PipeDrain drain(rig.pipe.read.get());
  auto writer =
      std::async(std::launch::async, [&rig] { return run_audio_pipe_writer(rig.input()); });
  const auto deliver = [&](int from, int to, std::chrono::milliseconds now) {
    for (int i = from; i < to; ++i) ASSERT_TRUE(rig.chunks->push(sent[i]));
    rig.clock.set(kStart + now);
    rig.clock.wait_reads(2);  // the writer has waited for more at this time
  };
  deliver(0, 5, 100ms);
  rig.clock.set(kStart + 450ms);  // held up: the writer finds nothing for a while
  rig.clock.wait_reads(2);
  deliver(5, 40, 460ms);
  rig.clock.set(kStart + 950ms);
  rig.clock.wait_reads(2);
  deliver(40, 100, 1000ms);
  rig.chunks->close(kStart + 1s);
  const AudioWriterCounts counts = writer.get();
  rig.pipe.write.reset();
  const std::vector<std::uint8_t> bytes = drain.finish();
  EXPECT_EQ(counts.silence, 0u);
  EXPECT_EQ(counts.late, 0u);
  EXPECT_EQ(counts.captured, expected.size());
  EXPECT_TRUE(bytes == expected) << bytes.size() << " bytes against " << expected.size();
}

// A source whose first buffer came 30 ms late was placed that much after its time; the buffers
// after it say their own times, so the stream runs 30 ms ahead of them. The track still ends
// with the capture: its last 30 ms of sound, past the recording's end, are left out.
TEST(AudioPipeWriterTest, ASourcePlacedLateStillEndsWithTheCapture) {
  WriterRig rig;
  rig.recording_clock.with([](RecordingClock& c) { c.start(kStart); });
  std::vector<std::uint8_t> expected(11'520, 0);  // the 30 ms before the first buffer's place
  for (int i = 0; i < 100; ++i) {
    const AudioChunk chunk =
        pattern(3840, static_cast<std::uint8_t>(i + 1), kStart + (i == 0 ? 30ms : i * 10ms));
    expected.insert(expected.end(), chunk.bytes.begin(), chunk.bytes.end());
    ASSERT_TRUE(rig.chunks->push(chunk));
  }
  expected.resize(384'000);  // one second at 48 kHz stereo
  rig.chunks->close(kStart + 1s);
  PipeDrain drain(rig.pipe.read.get());
  const AudioWriterCounts counts = run_audio_pipe_writer(rig.input());
  rig.pipe.write.reset();
  const std::vector<std::uint8_t> bytes = drain.finish();
  EXPECT_EQ(counts.written, 384'000u);
  EXPECT_TRUE(bytes == expected) << bytes.size() << " bytes against " << expected.size();
}

// A source gone quiet is filled with zeros to within two seconds of the clock, once it has run
// settled; while the clock is paused or has just resumed, nothing is added.
TEST(AudioPipeWriterTest, AQuietSourceIsFilledToWithinTheQuietLimitOfTheClock) {
  const Instant now{1000s};
  struct Case {
    const char* what;
    std::function<void(RecordingClock&)> clock;
    std::uint64_t silence;
  };
  const std::vector<Case> cases{
      {"running for 3 s", [&](RecordingClock& c) { c.start(now - 3s); }, 384'000},
      {"running for 1 s", [&](RecordingClock& c) { c.start(now - 1s); }, 0},
      {"paused",
       [&](RecordingClock& c) {
         c.start(now - 4s);
         c.open_pause(now - 500ms);
       },
       0},
      {"resumed 100 ms ago",
       [&](RecordingClock& c) {
         c.start(now - 5s);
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
    // Two quiet waits: the first fills, the second finds nothing to add.
    rig.clock.wait_reads(2);
    // Ended where the quiet fill should have brought the stream: the end adds nothing more.
    const Instant zero = rig.recording_clock.snapshot().started_at.value_or(now);
    rig.chunks->close(zero + std::chrono::microseconds(c.silence * 1'000'000 / 384'000));
    const AudioWriterCounts counts = writer.get();
    rig.pipe.write.reset();
    const std::vector<std::uint8_t> bytes = drain.finish();
    EXPECT_EQ(counts.silence, c.silence);
    EXPECT_EQ(counts.written, c.silence);
    ASSERT_EQ(bytes.size(), counts.written);
    EXPECT_TRUE(all_zero(bytes));
  }
}

// After a quiet spell the sound heard in it is left out where silence took its place; sound
// heard after a gap in the source's time lands at its time, silence before it.
TEST(AudioPipeWriterTest, AfterAQuietSpellEachChunkGoesWhereItWasHeard) {
  WriterRig rig;
  rig.recording_clock.with([](RecordingClock& c) { c.start(kStart); });
  rig.clock.set(kStart + 3s);
  PipeDrain drain(rig.pipe.read.get());
  auto writer =
      std::async(std::launch::async, [&rig] { return run_audio_pipe_writer(rig.input()); });
  rig.clock.wait_reads(2);  // a second of silence stands in for the quiet source
  const AudioChunk in_spell = pattern(3840, 1, kStart + 500ms);
  const AudioChunk straddling = pattern(7680, 2, kStart + 990ms);
  const AudioChunk after_gap = pattern(3840, 3, kStart + 2500ms);
  for (const AudioChunk& chunk : {in_spell, straddling, after_gap}) {
    ASSERT_TRUE(rig.chunks->push(chunk));
  }
  rig.chunks->close(kStart + 2510ms);
  const AudioWriterCounts counts = writer.get();
  rig.pipe.write.reset();
  const std::vector<std::uint8_t> bytes = drain.finish();
  EXPECT_EQ(counts.late, 3840u + 3840u);  // the first chunk and the first half of the second
  ASSERT_EQ(bytes.size(), 384'000u * 2510 / 1000);
  const auto at = [&](std::uint64_t offset) {
    return bytes.begin() + static_cast<std::ptrdiff_t>(offset);
  };
  EXPECT_TRUE(all_zero({bytes.data(), 384'000}));
  EXPECT_TRUE(std::equal(straddling.bytes.begin() + 3840, straddling.bytes.end(), at(384'000)));
  EXPECT_TRUE(all_zero({bytes.data() + 387'840, 960'000 - 387'840}));
  EXPECT_TRUE(std::equal(after_gap.bytes.begin(), after_gap.bytes.end(), at(960'000)));
}

// Sound from before recording time is dropped, to the sample: the first chunk after it lands
// where it was heard, so that a capture that began late still starts in step with the video.
// Sound heard after the capture's end is dropped too.
TEST(AudioPipeWriterTest, TheFirstChunkIsPlacedAtItsTimeAndTheLastEndsWithTheCapture) {
  struct Case {
    const char* what;
    std::function<void(RecordingClock&)> clock;
    Instant heard;
    std::uint64_t lead;     // zero bytes before the chunk
    std::uint64_t skipped;  // bytes of the chunk heard before recording time
    std::uint64_t kept;
    Nanos ended = 10ms;  // when the capture ended, after the chunk's first sample
  };
  const std::vector<Case> cases{
      {"heard a second after the start", [](RecordingClock& c) { c.start(kStart - 1s); }, kStart,
       384'000, 0, 3840},
      {"heard as it started", [](RecordingClock& c) { c.start(kStart); }, kStart, 0, 0, 3840},
      {"begun 5 ms before the start", [](RecordingClock& c) { c.start(kStart + 5ms); }, kStart, 0,
       1920, 1920},
      {"heard before the start", [](RecordingClock& c) { c.start(kStart + 1s); }, kStart, 0, 0, 0},
      {"not started", [](RecordingClock&) {}, kStart, 0, 0, 0},
      {"ended 5 ms into the chunk", [](RecordingClock& c) { c.start(kStart - 1s); }, kStart - 10ms,
       384'000 - 3840, 0, 1920, 5ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriterRig rig;
    rig.recording_clock.with(c.clock);
    const AudioChunk captured = pattern(3840, 9, c.heard);
    ASSERT_TRUE(rig.chunks->push(captured));
    rig.chunks->close(c.heard + c.ended);
    PipeDrain drain(rig.pipe.read.get());
    const AudioWriterCounts counts = run_audio_pipe_writer(rig.input());
    rig.pipe.write.reset();
    const std::vector<std::uint8_t> bytes = drain.finish();
    EXPECT_EQ(counts.captured, c.kept);
    ASSERT_EQ(bytes.size(), counts.written);
    EXPECT_TRUE(all_zero({bytes.data(), std::min<std::size_t>(c.lead, bytes.size())}));
    if (c.kept > 0) {
      EXPECT_TRUE(
          std::equal(captured.bytes.begin() + static_cast<std::ptrdiff_t>(c.skipped),
                     captured.bytes.begin() + static_cast<std::ptrdiff_t>(c.skipped + c.kept),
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
