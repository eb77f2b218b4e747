/*
 * Tests voice-over takes from start() to the WAV file that stop() writes. Takes use either
 * ObservedCaptures, which wraps the fake microphone and counts what it delivers so that a test can
 * wait for enough sound, or ScriptedCaptures, where the test supplies the samples itself. Files
 * are read back with read_wav and compared with what the stream delivered. The fixture gives each
 * test its own output folder, spool folder and console, so leftover files and unexpected messages
 * can be checked too.
 */
#include "audio/voiceover/voice_recorder_state.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "tracking/recording_console.h"

namespace lumaquill::audio::voiceover {
namespace {

using platform::AudioCapture;
using platform::AudioCaptures;
using platform::AudioFormat;
using platform::AudioStreamRequest;
using platform::SampleFormat;
using testing::RecordingConsole;
using testing::TempFolder;

// A WAV file read back: the header's fields and the float samples after it.
struct Wav {
  // The size on disk, against which the two sizes stored in the header are checked.
  std::size_t file_size = 0;
  std::string riff, wave, fmt, data_tag;
  std::uint32_t riff_size = 0, fmt_size = 0, rate = 0, byte_rate = 0, data_size = 0;
  std::uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
  std::vector<float> samples;
};

// Reads the header at fixed offsets, so it expects the plain 44-byte layout, with "data" straight
// after a 16-byte "fmt " chunk.
Wav read_wav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  Wav wav;
  wav.file_size = bytes.size();
  // Without a full header the reads below would run past the end. The failure is recorded and an
  // empty Wav returned, so the caller's checks fail as well instead of crashing.
  if (bytes.size() < 44) {
    ADD_FAILURE() << path << " holds " << bytes.size() << " bytes";
    return wav;
  }
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    // Copied rather than cast, because a pointer into the string need not be aligned. The value is
    // taken in the machine's byte order, which must be little-endian to match WAV.
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  auto u16 = [&](std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
  };
  wav.riff = bytes.substr(0, 4);
  wav.riff_size = u32(4);
  wav.wave = bytes.substr(8, 4);
  wav.fmt = bytes.substr(12, 4);
  wav.fmt_size = u32(16);
  wav.format = u16(20);
  wav.channels = u16(22);
  wav.rate = u32(24);
  wav.byte_rate = u32(28);
  wav.block_align = u16(32);
  wav.bits = u16(34);
  wav.data_tag = bytes.substr(36, 4);
  wav.data_size = u32(40);
  // Whole floats only: a 140-byte file gives (140 - 44) / 4 = 24 samples.
  wav.samples.resize((bytes.size() - 44) / 4);
  std::memcpy(wav.samples.data(), bytes.data() + 44, wav.samples.size() * 4);
  return wav;
}

// Checks the fields every voice-over file shares, and that the sizes agree with the file.
void expect_float_wav(const Wav& wav, std::uint32_t rate, std::uint16_t channels) {
  EXPECT_EQ(wav.riff, "RIFF");
  EXPECT_EQ(wav.wave, "WAVE");
  EXPECT_EQ(wav.fmt, "fmt ");
  EXPECT_EQ(wav.data_tag, "data");
  EXPECT_EQ(wav.fmt_size, 16u);
  // Format 3 is IEEE float in the WAV format; 1 would be integer PCM.
  EXPECT_EQ(wav.format, 3);
  EXPECT_EQ(wav.channels, channels);
  EXPECT_EQ(wav.rate, rate);
  // Four bytes a sample: 48000 Hz in stereo gives 384000 bytes a second and a block of 8.
  EXPECT_EQ(wav.byte_rate, rate * channels * 4);
  EXPECT_EQ(wav.block_align, channels * 4);
  EXPECT_EQ(wav.bits, 32);
  EXPECT_EQ(wav.data_size, wav.file_size - 44);
  // The RIFF size leaves out its own tag and size field, the first 8 bytes.
  EXPECT_EQ(wav.riff_size, wav.file_size - 8);
}

// The fake backend, counting the sample bytes (as floats) each stream has delivered, so a test
// can wait until a take has heard as much as it needs.
class ObservedCaptures final : public AudioCaptures {
 public:
  // Sits between the recorder and the fake backend. The stream's callback points back to this
  // object, so it has to outlive the stream.
  explicit ObservedCaptures(platform::FakeAudioOptions options)
      : inner_(platform::make_fake_audio_captures(options)) {}

  Result<std::shared_ptr<AudioCapture>> start(AudioStreamRequest request) override {
    // Taken out before the field is replaced, so the new callback can call the recorder's one.
    auto on_buffer = std::move(request.on_buffer);
    request.on_buffer = [this, on_buffer](SampleFormat format, std::span<const std::uint8_t> bytes,
                                          platform::SourceTime time) {
      // The recorder gets the buffer before it is counted. Once wait_for() returns, the bytes it
      // waited for are therefore already in the take, and a stop straight afterwards cannot miss
      // them.
      on_buffer(format, bytes, time);
      std::lock_guard lock(mutex_);
      // Converted to float bytes so that it compares directly with the WAV's data size: 441 16-bit
      // samples are 882 bytes here but count as 1764.
      heard_ += bytes.size() / platform::sample_bytes(format) * sizeof(float);
      changed_.notify_all();
    };
    return inner_->start(std::move(request));
  }

  // Float bytes delivered so far, once at least `bytes` are (a failure after 10 s).
  std::uint64_t wait_for(std::uint64_t bytes) {
    // The stream delivers on another thread, so the count is read under the lock and the wait is
    // woken by each buffer.
    std::unique_lock lock(mutex_);
    const bool heard =
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return heard_ >= bytes; });
    EXPECT_TRUE(heard) << "heard " << heard_ << " of " << bytes << " bytes";
    return heard_;
  }
  std::uint64_t heard() {
    std::lock_guard lock(mutex_);
    // Keeps counting over several takes on the same object, so a test with more than one take
    // waits for an amount relative to this.
    return heard_;
  }

 private:
  std::shared_ptr<AudioCaptures> inner_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t heard_ = 0;
};

// A stream the test drives by hand: it delivers from the test's thread, as the stream's own
// would, and starts with the buffers given (before start() has returned).
class ScriptedCaptures final : public AudioCaptures {
 public:
  ScriptedCaptures(AudioFormat format, std::vector<std::vector<float>> early)
      : format_(format), early_(std::move(early)) {}

  Result<std::shared_ptr<AudioCapture>> start(AudioStreamRequest request) override {
    // Stored before the early buffers go out, because deliver() calls through it. That is also why
    // a test may call deliver() or fail() only after start().
    request_ = std::move(request);
    for (const auto& buffer : early_) deliver(buffer);
    // The stream only reports its format and name; the sound comes from deliver().
    return std::shared_ptr<AudioCapture>(std::make_shared<Stream>(format_));
  }

  void deliver(const std::vector<float>& samples) {
    // Samples go out as F32 bytes with an empty source time, in the calling thread, so the
    // recorder has dealt with them when this returns.
    request_.on_buffer(SampleFormat::F32,
                       {reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 4},
                       {});
  }
  void fail(const std::string& error) { request_.on_failure(error); }

 private:
  class Stream final : public AudioCapture {
   public:
    explicit Stream(AudioFormat format) : format_(format) {}
    AudioFormat format() const override { return format_; }
    std::string device_name() const override { return "Scripted"; }
    // Nothing to end, as there is no thread behind this stream.
    void stop() override {}

   private:
    AudioFormat format_;
  };

  AudioFormat format_;
  std::vector<std::vector<float>> early_;
  AudioStreamRequest request_;
};

// The log records of the audio target while it lives.
class AudioLog {
 public:
  // Keeps the last 64 records in memory, enough for the few lines a test causes.
  AudioLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
    sink_->set_pattern("%l %v");
    // Registering a name that is already taken throws in spdlog, so an earlier logger for the
    // target has to go first.
    spdlog::drop(kTarget);
    spdlog::register_logger(std::make_shared<spdlog::logger>(kTarget, sink_));
  }
  // Removes the logger again, so later tests do not write into this test's sink.
  ~AudioLog() { spdlog::drop(kTarget); }
  std::size_t count(std::string_view part) {
    std::size_t n = 0;
    // Adds one for a line that contains the text, however often it occurs in that line.
    for (const auto& line : sink_->last_formatted()) n += line.find(part) != std::string::npos;
    return n;
  }

 private:
  static constexpr const char* kTarget = "lumaquill_lib::audio";
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// The fake microphone's stream: 1 kHz at 44.1 kHz, mono.
constexpr std::uint32_t kFakeRate = 44100;
// 176400 bytes, the unit for the waits below: a twentieth of it, 8820 bytes, is 50 ms of sound.
constexpr std::uint64_t kFakeBytesPerSecond = kFakeRate * 4;

// The tone's frequency from its upward zero crossings.
double frequency(const std::vector<float>& samples, std::uint32_t rate) {
  int crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    // A step from below zero to zero or above happens once in each period of the tone.
    crossings += samples[i - 1] < 0 && samples[i] >= 0;
  }
  // Crossings divided by the length in seconds: 300 of them in 13230 samples at 44100 Hz, which is
  // 0.3 s, give 1000 Hz.
  return crossings / (static_cast<double>(samples.size()) / rate);
}

float peak(const std::vector<float>& samples) {
  float p = 0;
  for (const float s : samples) p = std::max(p, std::abs(s));
  return p;
}

// Each test declares its VoiceRecorderState in its own body, so the state is gone before the
// console it points to and the folders it writes in.
class VoiceRecorderStateTest : public ::testing::Test {
 protected:
  VoiceRecorderBackends backends(std::shared_ptr<AudioCaptures> captures,
                                 std::uint64_t limit = kWavDataLimit) {
    // Spools into a folder of the test's own, so that anything left behind can be seen. A test
    // passes a small limit to reach the WAV size cap with a few buffers.
    return {.captures = std::move(captures),
            .console = &console_,
            .data_limit = limit,
            .spool_folders = {spool_.path()}};
  }
  std::string out(std::string_view name) { return (folder_.path() / name).string(); }

  TempFolder folder_{"lq-vo-out"};
  TempFolder spool_{"lq-vo-spool"};
  RecordingConsole console_;
};

TEST_F(VoiceRecorderStateTest, TakeOfTheFakeMicrophoneIsItsToneAsFloats) {
  for (const SampleFormat format :
       {SampleFormat::F32, SampleFormat::I16, SampleFormat::U8, SampleFormat::I32}) {
    SCOPED_TRACE(platform::sample_format_name(format));
    auto captures =
        std::make_shared<ObservedCaptures>(platform::FakeAudioOptions{.format = format});
    VoiceRecorderState state(backends(captures));
    ASSERT_TRUE(state.start(std::string(platform::kFakeMicrophone)));
    // 52920 bytes, or 0.3 s. The stream runs on its own thread, so stopping without this wait
    // could give a take of almost any length.
    captures->wait_for(kFakeBytesPerSecond * 3 / 10);
    // A name for each format, since a stop refuses a path that already exists.
    const std::string path = out("vo_" + std::to_string(static_cast<int>(format)) + ".wav");
    const auto seconds = state.stop(path);
    ASSERT_TRUE(seconds) << seconds.error();
    const Wav wav = read_wav(path);
    expect_float_wav(wav, kFakeRate, 1);
    // Every buffer the stream delivered, and nothing else.
    EXPECT_EQ(wav.data_size, captures->heard());
    // Four bytes a sample in one channel, so the length returned has to agree with what was
    // written, not with the time that passed.
    EXPECT_DOUBLE_EQ(*seconds, wav.data_size / 4.0 / kFakeRate);
    EXPECT_GE(*seconds, 0.3);
    // The count can be off by a crossing at the ends, about 3 Hz in 0.3 s, which the 20 Hz margin
    // covers.
    EXPECT_NEAR(frequency(wav.samples, kFakeRate), 1000.0, 20.0);
    // The margin leaves room for U8, whose steps are 1 / 128, about 0.008.
    EXPECT_NEAR(peak(wav.samples), 0.5f, 0.01f);
  }
  EXPECT_TRUE(console_.err_lines().empty());
  // Checked after several takes: the spool leaves no file in its folder.
  EXPECT_TRUE(std::filesystem::is_empty(spool_.path()));
}

TEST_F(VoiceRecorderStateTest, RefusedStartLeavesNoTake) {
  const struct {
    platform::FakeAudioOptions options;
    std::optional<std::string> device;
    std::string error;
  } cases[] = {
      {{}, "Other Mic", "Input device 'Other Mic' not found"},
      {{}, "fake microphone", "Input device 'fake microphone' not found"},
      {{.fail = platform::AudioRole::Mic},
       std::nullopt,
       "audio capture failed: the test source refuses"},
      {{.format = SampleFormat::F64}, std::nullopt, "unsupported sample format F64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    RecordingConsole console;
    auto settings = backends(platform::make_fake_audio_captures(c.options));
    // A console for each case, because the whole list of lines is compared and earlier cases would
    // otherwise add to it.
    settings.console = &console;
    VoiceRecorderState state(settings);
    const auto started = state.start(c.device);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.error);
    EXPECT_EQ(console.err_lines(),
              std::vector<std::string>{"Failed to build voice-over stream: " + c.error + "\n"});
    // After a refused start the state is idle again, so a stop finds no take and creates no file.
    EXPECT_EQ(state.stop(out("vo_1.wav")).error(), "No voice-over recording in progress");
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(VoiceRecorderStateTest, SecondStartIsRefusedWhileTheFirstGoesOn) {
  auto captures = std::make_shared<ObservedCaptures>(platform::FakeAudioOptions{});
  VoiceRecorderState state(backends(captures));
  ASSERT_TRUE(state.start(std::nullopt));
  // Makes sure the first take has sound before the refusals, so losing it would show in the final
  // size.
  const auto before = captures->wait_for(kFakeBytesPerSecond / 20);
  for (const std::optional<std::string>& device :
       {std::optional<std::string>{}, std::optional<std::string>{"Other Mic"}}) {
    // "Other Mic" on its own would be refused as not found. Getting the in-progress error instead
    // shows that a running take is checked before the device.
    const auto again = state.start(device);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "A voice-over recording is already in progress");
  }
  // Another 50 ms beyond the earlier count proves that the stream still runs after the refusals.
  captures->wait_for(before + kFakeBytesPerSecond / 20);
  ASSERT_TRUE(state.stop(out("vo_1.wav")));
  // One take from the first start on: what was heard before the refusals is in it.
  EXPECT_EQ(read_wav(out("vo_1.wav")).data_size, captures->heard());
  // These refusals are only returned to the caller; they are not printed as a failed stream is.
  EXPECT_TRUE(console_.err_lines().empty());
}

TEST_F(VoiceRecorderStateTest, StopWithoutATake) {
  VoiceRecorderState state(backends(platform::make_fake_audio_captures({})));
  EXPECT_EQ(state.stop(out("vo_1.wav")).error(), "No voice-over recording in progress");
  ASSERT_TRUE(state.start(std::nullopt));
  ASSERT_TRUE(state.stop(out("vo_2.wav")));
  // A successful stop also ends the take, so a second one is refused just like a stop before any
  // start.
  EXPECT_EQ(state.stop(out("vo_3.wav")).error(), "No voice-over recording in progress");
  EXPECT_FALSE(std::filesystem::exists(out("vo_1.wav")));
  EXPECT_FALSE(std::filesystem::exists(out("vo_3.wav")));
}

// A stop refused for its path ends the take unsaved: were it kept, the microphone would go on
// recording with nothing in the UI left to stop it, and every later start would be refused.
TEST_F(VoiceRecorderStateTest, ARefusedPathEndsTheTakeUnsaved) {
  auto captures = std::make_shared<ObservedCaptures>(platform::FakeAudioOptions{});
  VoiceRecorderState state(backends(captures));
  // Written in advance to be the file that is in the way; its text is compared at the end to show
  // it was not overwritten.
  testing::write_file(out("vo_5.wav"), "someone else's");
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"vo_1.wav", "The voice-over file must be an absolute path: vo_1.wav"},
      {out("vo_5.wav"), "The voice-over file already exists: " + out("vo_5.wav")},
      {out("nope/vo_1.wav"), "The voice-over folder does not exist: " + out("nope")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Succeeds in each round only because the refused stop before it ended its take.
    ASSERT_TRUE(state.start(std::nullopt));
    // The count carries on from one take to the next, so the wait asks for 50 ms more than now. A
    // fixed amount would already be met in the second round.
    captures->wait_for(captures->heard() + kFakeBytesPerSecond / 20);
    EXPECT_EQ(state.stop(c.path).error(), c.error);
    // This path would be acceptable, so the error can only mean that the take is gone.
    EXPECT_EQ(state.stop(out("vo_6.wav")).error(), "No voice-over recording in progress");
  }
  EXPECT_FALSE(std::filesystem::exists(out("vo_6.wav")));
  std::ifstream other(out("vo_5.wav"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "someone else's");
  // The next take records and is written.
  ASSERT_TRUE(state.start(std::nullopt));
  captures->wait_for(captures->heard() + kFakeBytesPerSecond / 20);
  const auto seconds = state.stop(out("vo_7.wav"));
  ASSERT_TRUE(seconds) << seconds.error();
  // At least 8820 bytes were heard after the start: 8820 / 4 / 44100 = 0.05 s.
  EXPECT_GE(*seconds, 0.05);
}

TEST_F(VoiceRecorderStateTest, SamplesAreKeptExactlyInOrderFromTheFirstBuffer) {
  // Stereo at 48 kHz, two buffers delivered before the stream's start has returned.
  auto captures = std::make_shared<ScriptedCaptures>(
      AudioFormat{48000, 2, SampleFormat::F32},
      std::vector<std::vector<float>>{{0.25f, -0.25f}, {1.0f, -1.0f, 0.5f, 0.125f}});
  VoiceRecorderState state(backends(captures));
  ASSERT_TRUE(state.start(std::nullopt));
  // Follows the early buffers in the file, so sound that came in while start() was still running
  // is kept, and kept first.
  captures->deliver({0.1f, 0.2f, 0.3f, 0.4f});
  captures->deliver({-0.0f, 3.0f});  // not clipped or touched
  const auto seconds = state.stop(out("vo_1.wav"));
  ASSERT_TRUE(seconds);
  const Wav wav = read_wav(out("vo_1.wav"));
  expect_float_wav(wav, 48000, 2);
  EXPECT_EQ(wav.samples, (std::vector<float>{0.25f, -0.25f, 1.0f, -1.0f, 0.5f, 0.125f, 0.1f, 0.2f,
                                             0.3f, 0.4f, -0.0f, 3.0f}));
  // Twelve samples in two channels are six frames, and the length counts frames.
  EXPECT_DOUBLE_EQ(*seconds, 6.0 / 48000);
}

TEST_F(VoiceRecorderStateTest, StreamFailureIsSaidAndTheTakeKeepsWhatItHas) {
  auto captures = std::make_shared<ScriptedCaptures>(AudioFormat{16000, 1, SampleFormat::F32},
                                                     std::vector<std::vector<float>>{});
  VoiceRecorderState state(backends(captures));
  ASSERT_TRUE(state.start(std::nullopt));
  captures->deliver({0.5f, 0.25f, 0.125f});
  captures->fail("Connection terminated");
  // The failure is printed when it happens rather than held back until the stop.
  EXPECT_EQ(console_.err_lines(),
            std::vector<std::string>{"Voice-over stream error: Connection terminated\n"});
  // The take stays open after the failure, so the stop succeeds and writes the three samples that
  // came before it.
  const auto seconds = state.stop(out("vo_1.wav"));
  ASSERT_TRUE(seconds);
  EXPECT_EQ(read_wav(out("vo_1.wav")).samples, (std::vector<float>{0.5f, 0.25f, 0.125f}));
  EXPECT_DOUBLE_EQ(*seconds, 3.0 / 16000);
}

TEST_F(VoiceRecorderStateTest, TakeStopsGrowingAtTheWavLimit) {
  // Created before the state, so the sink is in place when the limit is reached.
  AudioLog log;
  // 100 bytes allow 12 stereo frames (96 bytes); the rest of the third buffer and all later
  // ones are not kept.
  auto captures = std::make_shared<ScriptedCaptures>(AudioFormat{1000, 2, SampleFormat::F32},
                                                     std::vector<std::vector<float>>{});
  VoiceRecorderState state(backends(captures, 100));
  ASSERT_TRUE(state.start(std::nullopt));
  std::vector<float> all;
  for (int buffer = 0; buffer < 5; ++buffer) {
    std::vector<float> samples(10);
    // Each sample has a value of its own, 0.00 up to 0.49, so a lost, repeated or swapped one
    // would show in the comparison below.
    for (int i = 0; i < 10; ++i) samples[i] = static_cast<float>(buffer * 10 + i) / 100;
    captures->deliver(samples);
    all.insert(all.end(), samples.begin(), samples.end());
  }
  const auto seconds = state.stop(out("vo_1.wav"));
  ASSERT_TRUE(seconds);
  const Wav wav = read_wav(out("vo_1.wav"));
  expect_float_wav(wav, 1000, 2);
  EXPECT_EQ(wav.data_size, 96u);
  // Two buffers of 40 bytes make 80. The third adds only 16, two frames, as another 8-byte frame
  // would pass 100. That is 96 bytes, or the first 24 floats.
  EXPECT_EQ(wav.samples, std::vector<float>(all.begin(), all.begin() + 24));
  // Twelve frames at 1000 Hz: the length counts what was kept, not the 25 frames delivered.
  EXPECT_DOUBLE_EQ(*seconds, 0.012);
  // Three buffers run into the limit, but it is logged once for the take.
  EXPECT_EQ(log.count("WAV limit"), 1u);
}

}  // namespace
}  // namespace lumaquill::audio::voiceover
