/*
 * Checks PulseAudio capture in three ways: how stream errors turn into words, how real devices
 * open and deliver sound, and how a missing or mute server is refused. The device tests skip
 * themselves unless the test environment is announced by a variable. Their streams come from
 * open(), whose callback writes only to the atomics of a Counted that the test owns and polls. The
 * refusal tests need no devices, as they point PULSE_SERVER at a dead path or at a socket that
 * does not answer.
 */
#include "platform/audio/pulse_audio_capture.h"

#include <gtest/gtest.h>
#include <pulse/def.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/audio/pulse_audio_devices.h"
#include "platform/audio/silent_pulse_server.h"
#include "scoped_env.h"

namespace lumaquill::platform {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

// A stream's end reaches the user as words, never as the sound server's own ("Entity killed").
TEST(PulseAudioCaptureTest, AStreamsEndIsToldInWords) {
  // The role picks the noun, and a killed stream reads the same as a missing entity. The last row
  // has a general opening followed by the library's own text for the code.
  const struct {
    AudioRole role;
    int error;
    const char* text;
  } cases[] = {
      {AudioRole::Mic, PA_ERR_KILLED, "the microphone was removed"},
      {AudioRole::Mic, PA_ERR_NOENTITY, "the microphone was removed"},
      {AudioRole::System, PA_ERR_KILLED, "the sound output was removed"},
      {AudioRole::System, PA_ERR_CONNECTIONTERMINATED, "the sound server stopped"},
      {AudioRole::Mic, PA_ERR_TIMEOUT, "the sound source failed: Timeout"},
  };
  for (const auto& c : cases) EXPECT_EQ(stream_loss_text(c.role, c.error), c.text);
}

// The tests below need the test devices of scripts/with-pulseaudio.sh.
bool have_test_devices() { return std::getenv("LQ_PULSE_TEST_DEVICES") != nullptr; }

// Written by the stream's callback while the test reads, hence the atomics. The callback keeps a
// reference, so a Counted must be declared before its capture and outlive it.
struct Counted {
  std::atomic<std::uint64_t> buffers{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<bool> misaligned{false};
  std::atomic<bool> not_float{false};
};

// `frame` is the byte size of one sample across all channels; 0 turns the alignment check off and
// also keeps the modulo from dividing by zero.
Result<std::shared_ptr<AudioCapture>> open(AudioRole role, std::optional<std::string> device,
                                           Counted& counted, std::size_t frame = 0) {
  return make_pulse_audio_captures(kPulseTimeout)
      ->start({.role = role,
               .device = std::move(device),
               .on_buffer = [&counted, frame](SampleFormat format,
                                              std::span<const std::uint8_t> bytes, SourceTime) {
                 ++counted.buffers;
                 counted.bytes += bytes.size();
                 if (format != SampleFormat::F32) counted.not_float = true;
                 if (frame && bytes.size() % frame) counted.misaligned = true;
               }});
}

TEST(PulseAudioCaptureTest, AMicrophoneIsFoundByItsExactNameAndNeverAMonitor) {
  if (!have_test_devices()) GTEST_SKIP() << "needs scripts/with-pulseaudio.sh";
  // The match respects case, so LQ_MIC is not lq_mic. The monitor does exist as a source, and the
  // system role opens it in the next test, yet it is refused as a microphone.
  const struct {
    std::optional<std::string> device;
    const char* error;  // nothing: it opens
  } cases[] = {
      {std::nullopt, nullptr},  // the default source, lq_mic
      {"lq_mic", nullptr},
      {"LQ_MIC", "Input device 'LQ_MIC' not found"},
      {"lq_out.monitor", "Input device 'lq_out.monitor' not found"},
      {"", "Input device '' not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device.value_or("(default)"));
    Counted counted;
    auto capture = open(AudioRole::Mic, c.device, counted);
    if (c.error) {
      ASSERT_FALSE(capture);
      EXPECT_EQ(capture.error(), c.error);
    } else {
      ASSERT_TRUE(capture) << capture.error();
      EXPECT_EQ((*capture)->device_name(), "lq_mic");
    }
  }
}

TEST(PulseAudioCaptureTest, TheSystemSoundComesAsFloatsInTimeAndEndsAtTheStop) {
  if (!have_test_devices()) GTEST_SKIP() << "needs scripts/with-pulseaudio.sh";
  const auto devices = make_pulse_audio_devices(kPulseTimeout)->snapshot();
  ASSERT_TRUE(devices.default_output);
  // std::get throws if the variant holds something else, which fails the test here.
  const auto& config = std::get<AudioConfig>(devices.default_output->config);

  Counted counted;
  // Four bytes per float, so a stereo source has frames of 8 bytes, and each buffer must hold a
  // whole number of them.
  auto capture = open(AudioRole::System, std::nullopt, counted, config.channels * 4);
  ASSERT_TRUE(capture) << capture.error();
  EXPECT_EQ((*capture)->device_name(), "lq_out.monitor");
  const AudioFormat format = (*capture)->format();
  EXPECT_EQ(format.rate, config.sample_rate);  // the source's own rate and channels
  EXPECT_EQ(format.channels, config.channels);
  EXPECT_EQ(format.sample, SampleFormat::F32);

  // Half a second of sound arrives in small buffers (the null sink's monitor is silence).
  const std::uint64_t half_second = format.rate * format.channels * 4 / 2;
  // Ten times what the sound needs, so a slow start passes and a dead stream still ends the loop.
  // At 48000 Hz in stereo the goal is 192,000 bytes.
  const auto deadline = Steady::now() + 5s;
  while (counted.bytes < half_second && Steady::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_GE(counted.bytes, half_second);
  // Ten buffers in about half a second means some 50 ms each at most on average.
  EXPECT_GE(counted.buffers, 10u);
  EXPECT_FALSE(counted.misaligned);
  EXPECT_FALSE(counted.not_float);

  (*capture)->stop();
  // Read only after stop() has returned: the test holds stop() to letting no callback through from
  // then on, not merely to asking the stream to end.
  const auto after = counted.buffers.load();
  std::this_thread::sleep_for(100ms);  // ten buffers' time: a running stream would send them
  EXPECT_EQ(counted.buffers, after);
  (*capture)->stop();
}

TEST(PulseAudioCaptureTest, AServerThatIsGoneOrSilentRefusesInTime) {
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  // Two different failures: the first address has nothing to connect to, while the second takes
  // the connection and leaves only the time limit to end the wait.
  for (const std::string& server :
       {std::string("unix:/nonexistent/lq-no-pulse.sock"), silent.address()}) {
    SCOPED_TRACE(server);
    // libpulse takes its server from this variable, so it is set before the captures are made.
    testing::ScopedEnv env("PULSE_SERVER", server);
    const auto start = Steady::now();
    auto capture = make_pulse_audio_captures(300ms)->start({.role = AudioRole::Mic});
    // Far above the 300 ms limit, to allow for a loaded machine while still catching a wait
    // without end.
    EXPECT_LT(Steady::now() - start, 2s);
    ASSERT_FALSE(capture);
    EXPECT_FALSE(capture.error().empty());
  }
  testing::ScopedEnv env("PULSE_SERVER", silent.address());
  // Only the mute server has its exact words checked; above, any message will do, since the two
  // servers fail in different ways.
  EXPECT_EQ(make_pulse_audio_captures(300ms)->start({.role = AudioRole::System}).error(),
            "timed out waiting for the sound server");
}

}  // namespace
}  // namespace lumaquill::platform
