/*
 * Checks the text that lists the audio devices and the PulseAudio code that gathers them.
 * Snapshots built by hand fix the exact wording of each line, including missing devices and
 * errors. Other tests point PULSE_SERVER at servers that do not exist or do not answer and require
 * an error line within a time limit. The last test reads whichever server is reachable, so what it
 * demands depends on the environment.
 */
#include "platform/audio/audio_devices.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "platform/audio/pulse_audio_devices.h"
#include "platform/audio/silent_pulse_server.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace lumaquill::platform {
namespace {

const AudioConfig kStereo{"f32", 48000, 2};

// The inputs are either a list of devices or the text of the error that prevented listing them,
// and an empty list is not an error. The host is fixed, as it is the same in every case.
AudioDeviceSnapshot snapshot_of(std::optional<AudioDevice> output, std::optional<AudioDevice> input,
                                std::variant<std::vector<AudioDevice>, std::string> inputs) {
  AudioDeviceSnapshot snapshot;
  snapshot.host = "PulseAudio";
  snapshot.default_output = std::move(output);
  snapshot.default_input = std::move(input);
  snapshot.inputs = std::move(inputs);
  return snapshot;
}

TEST(DescribeAudioDevicesTest, WritesEachLineForm) {
  // A name that is absent is written as "?", while an empty name stays empty and leaves two spaces
  // before the bar. A device whose config could not be read keeps its line, with the error in
  // place of format, rate and channels. A listing error takes the place of the input lines, but
  // the lines for host and defaults remain.
  const struct {
    const char* what;
    AudioDeviceSnapshot snapshot;
    std::string lines;
  } cases[] = {
      {"no devices", snapshot_of(std::nullopt, std::nullopt, std::vector<AudioDevice>{}),
       "Host: PulseAudio\n"
       "Default output (loopback): none\n"
       "Default input (mic): none\n"},
      {"configs",
       snapshot_of(AudioDevice{"lq_out.monitor", kStereo},
                   AudioDevice{"lq_mic", AudioConfig{"i16", 44100, 1}},
                   std::vector<AudioDevice>{{"lq_out.monitor", kStereo},
                                            {"lq_mic", AudioConfig{"i16", 44100, 1}}}),
       "Host: PulseAudio\n"
       "Default output (loopback): lq_out.monitor | f32 | 48000 Hz | 2 ch\n"
       "Default input (mic): lq_mic | i16 | 44100 Hz | 1 ch\n"
       "  input: lq_out.monitor | f32 | 48000 Hz | 2 ch\n"
       "  input: lq_mic | i16 | 44100 Hz | 1 ch\n"},
      {"config errors and unreadable names",
       snapshot_of(AudioDevice{"sink", std::string("Timeout")}, AudioDevice{std::nullopt, kStereo},
                   std::vector<AudioDevice>{
                       {std::nullopt, std::string("invalid sample format, rate or channel count")},
                       {"", AudioConfig{"s24le", 96000, 6}}}),
       "Host: PulseAudio\n"
       "Default output (loopback): sink | config error: Timeout\n"
       "Default input (mic): ? | f32 | 48000 Hz | 2 ch\n"
       "  input: ? | config error: invalid sample format, rate or channel count\n"
       "  input:  | s24le | 96000 Hz | 6 ch\n"},
      {"listing error", snapshot_of(std::nullopt, std::nullopt, std::string("Connection refused")),
       "Host: PulseAudio\n"
       "Default output (loopback): none\n"
       "Default input (mic): none\n"
       "input_devices() error: Connection refused\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe_audio_devices(c.snapshot), c.lines) << c.what;
  }
}

TEST(PulseFormatNameTest, NativeCommonFormatsGetTheShortNames) {
  // Which PulseAudio names are shortened depends on the machine's byte order, so the expected
  // values are chosen from it.
  const bool little = std::endian::native == std::endian::little;
  // On a little-endian machine s16le becomes i16 while s16be keeps its name, and on a big-endian
  // one it is the other way round. Formats without a short name, such as s24le and even "invalid",
  // pass through unchanged.
  const struct {
    const char* pulse;
    const char* ours;
  } cases[] = {
      {"u8", "u8"},
      {little ? "s16le" : "s16be", "i16"},
      {little ? "s32le" : "s32be", "i32"},
      {little ? "float32le" : "float32be", "f32"},
      {little ? "s16be" : "s16le", little ? "s16be" : "s16le"},
      {little ? "float32be" : "float32le", little ? "float32be" : "float32le"},
      {"s24le", "s24le"},
      {"s24-32le", "s24-32le"},
      {"aLaw", "aLaw"},
      {"uLaw", "uLaw"},
      {"invalid", "invalid"},
  };
  for (const auto& c : cases) EXPECT_EQ(pulse_format_name(c.pulse), c.ours) << c.pulse;
}

TEST(PulseAudioDevicesTest, UnreachableOrSilentServerGivesErrorLinesInTime) {
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  const std::string missing = "unix:/nonexistent/lq-no-pulse.sock";
  // Two ways to fail: a socket path that does not exist, and a server that accepts no
  // conversation, where only the timeout ends the wait.
  for (const std::string& server : {missing, silent.address()}) {
    // Set before the devices object is made and renewed in each round, so that each snapshot goes
    // to the server of its round.
    testing::ScopedEnv env("PULSE_SERVER", server);
    const auto start = std::chrono::steady_clock::now();
    const std::string lines = describe_audio_devices(
        make_pulse_audio_devices(std::chrono::milliseconds(300))->snapshot());
    const auto took = std::chrono::steady_clock::now() - start;
    // Allows several times the 300 ms timeout for a slow machine, yet still fails if a snapshot
    // waits without a limit.
    EXPECT_LT(took, std::chrono::seconds(2)) << server;
    EXPECT_TRUE(
        lines.starts_with("Host: PulseAudio\n"
                          "Default output (loopback): none\n"
                          "Default input (mic): none\n"
                          "input_devices() error: "))
        << server << "\n"
        << lines;
    // Host, two defaults and the error make four lines, so the error text itself must not contain
    // a line break.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 4) << lines;
  }
  // The loop accepts any error text, as it differs between the two servers. For the silent one the
  // exact words of the timeout are checked here.
  testing::ScopedEnv env("PULSE_SERVER", silent.address());
  EXPECT_TRUE(
      describe_audio_devices(make_pulse_audio_devices(std::chrono::milliseconds(300))->snapshot())
          .ends_with("input_devices() error: timed out waiting for the sound server\n"));
}

// scripts/with-pulseaudio.sh sets LQ_PULSE_TEST_DEVICES: there the test devices must be seen.
// Elsewhere a reachable server is checked for consistency and an unreachable one skips.
TEST(PulseAudioDevicesTest, RealServerLinesNameItsDevices) {
  const bool test_server = std::getenv("LQ_PULSE_TEST_DEVICES") != nullptr;
  const AudioDeviceSnapshot snapshot = make_pulse_audio_devices(kPulseTimeout)->snapshot();
  const std::string lines = describe_audio_devices(snapshot);
  // Null when the snapshot holds an error text instead of a list. Otherwise it points into the
  // snapshot, which has to stay alive as long as the pointer is used.
  const auto* inputs = std::get_if<std::vector<AudioDevice>>(&snapshot.inputs);
  // Having no server is a reason to skip only when no test devices were promised. With the
  // variable set, the same situation fails at the next line, which also protects the uses of
  // inputs below.
  if (!inputs && !test_server) GTEST_SKIP() << "no PulseAudio server reachable:\n" << lines;
  ASSERT_TRUE(inputs) << lines;
  EXPECT_EQ(snapshot.host, "PulseAudio") << lines;

  if (test_server) {
    // The searched texts end at the bar after the name, so the device must be listed under that
    // name but its config is left open.
    EXPECT_NE(lines.find("Default output (loopback): lq_out.monitor | "), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("Default input (mic): lq_mic | "), std::string::npos) << lines;
    EXPECT_NE(lines.find("  input: lq_out.monitor | "), std::string::npos) << lines;
    EXPECT_NE(lines.find("  input: lq_mic | "), std::string::npos) << lines;
    // The server's own text for people, not its internal name.
    const auto mic = std::find_if(inputs->begin(), inputs->end(),
                                  [](const AudioDevice& d) { return d.name == "lq_mic"; });
    // Has to stop the test, because the next line reads through the iterator.
    ASSERT_NE(mic, inputs->end()) << lines;
    EXPECT_EQ(mic->description, "Test Microphone") << lines;
  }
  // The defaults are among the inputs, which include the monitors.
  for (const auto* device : {&snapshot.default_output, &snapshot.default_input}) {
    // A server may have no default output or input, which is not an error here.
    if (!device->has_value()) continue;
    // The first star follows the pointer and the second opens the optional, so whole devices are
    // compared with AudioDevice's own ==, not just their names.
    EXPECT_NE(std::find(inputs->begin(), inputs->end(), **device), inputs->end()) << lines;
  }
}

}  // namespace
}  // namespace lumaquill::platform
