/*
 * Checks how a device snapshot becomes the JSON list of microphones, and how audio previews share
 * one recorder state with recordings. The list cases are pure: a snapshot goes in, and a dumped
 * string or an error text comes out. The preview case is one ordered sequence on a single state,
 * where each step relies on the captures left by the step before, counted through the stop
 * senders.
 */
#include "commands/recording/audio_commands.h"

#include <gtest/gtest.h>

namespace lumaquill::commands::recording {
namespace {

using platform::AudioConfig;
using platform::AudioDevice;
using platform::AudioDeviceSnapshot;

const AudioConfig kMono{"f32", 48000, 1};

AudioDevice device(std::optional<std::string> name, bool monitor = false,
                   std::optional<std::string> description = std::nullopt) {
  return {.name = std::move(name),
          .config = kMono,
          .monitor = monitor,
          .description = std::move(description)};
}

// Expected answers are compared as dumped text, so key order and spacing count. A device without a
// description shows its name instead: "usb" appears under both keys.
TEST(AudioDevicesAnswerTest, ListsTheMicrophonesAndMarksTheDefault) {
  const struct {
    const char* what;
    std::optional<AudioDevice> default_input;
    // Holds either the devices or the reason they could not be listed, and that reason must come
    // back unchanged as the error.
    std::variant<std::vector<AudioDevice>, std::string> inputs;
    const char* answer;  // JSON, or the error text
    bool ok;
  } cases[] = {
      {"monitors and unnamed sources are left out", device("lq_mic"),
       std::vector<AudioDevice>{device("lq_out.monitor", true), device("usb"), device(std::nullopt),
                                device("lq_mic")},
       R"([{"description":"usb","is_default":false,"name":"usb"},)"
       R"({"description":"lq_mic","is_default":true,"name":"lq_mic"}])",
       true},
      {"the description is shown, the name stays the value", device("alsa_input.pci-0000"),
       std::vector<AudioDevice>{
           device("alsa_input.pci-0000", false, "Built-in Audio Analog Stereo")},
       R"([{"description":"Built-in Audio Analog Stereo","is_default":true,)"
       R"("name":"alsa_input.pci-0000"}])",
       true},
      {"no default input", std::nullopt, std::vector<AudioDevice>{device("usb")},
       R"([{"description":"usb","is_default":false,"name":"usb"}])", true},
      {"nothing to list", std::nullopt, std::vector<AudioDevice>{}, "[]", true},
      {"the server is gone", std::nullopt, std::string("Connection refused"), "Connection refused",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    AudioDeviceSnapshot snapshot{.host = "PulseAudio",
                                 .default_output = std::nullopt,
                                 .default_input = c.default_input,
                                 .inputs = c.inputs};
    const auto answer = audio_devices_answer(snapshot);
    // Fatal on purpose: the branches below read the value or the error, and reading the wrong one
    // would be invalid.
    ASSERT_EQ(answer.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(answer->dump(), c.answer);
    } else {
      EXPECT_EQ(answer.error(), c.answer);
    }
  }
}

std::shared_ptr<video::recorder::VideoRecorderState> recorder() {
  return std::make_shared<video::recorder::VideoRecorderState>(
      video::recorder::RecorderBackends{.audio_captures = platform::make_fake_audio_captures({}),
                                        .clock = platform::make_steady_clock()});
}

// Takes the audio mutex because the map of stop senders is shared with the code that starts and
// stops captures.
std::size_t running(video::recorder::VideoRecorderState& state) {
  std::lock_guard lock(state.audio().mutex);
  return state.audio().stop_senders.size();
}

TEST(AudioPreviewTest, OnePreviewRunsAtATimeAndNoneWhileARecordingDoes) {
  auto state = recorder();
  ASSERT_TRUE(start_audio_preview(*state, std::nullopt));
  ASSERT_TRUE(start_audio_preview(*state, "Fake Microphone"));
  EXPECT_EQ(running(*state), 1u);  // the second replaced the first

  // A name that matches nothing: refused, and the earlier preview is gone too.
  const auto refused = start_audio_preview(*state, "fake microphone");
  // The match is case-sensitive: "Fake Microphone" started above, while "fake microphone" is
  // refused. The count drops from 1 to 0, so the old preview is stopped even though no new one
  // takes its place.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Input device 'fake microphone' not found");
  EXPECT_EQ(running(*state), 0u);

  ASSERT_TRUE(start_audio_preview(*state, std::nullopt));
  stop_audio_preview(*state);
  EXPECT_EQ(running(*state), 0u);

  // While a recording starts or runs, both leave its captures alone and answer null.
  ASSERT_TRUE(start_audio_preview(*state, std::nullopt));
  // Claims the start without a real recording; the running preview's capture now stands in for one
  // that belongs to the recording.
  ASSERT_TRUE(state->claim_start());
  stop_audio_preview(*state);
  EXPECT_EQ(running(*state), 1u);
  // The name matches no device, so a lookup would give an error. Success with null shows that the
  // claim decides first.
  const auto during = start_audio_preview(*state, "no such microphone");
  ASSERT_TRUE(during);
  EXPECT_TRUE(during->is_null());
  EXPECT_EQ(running(*state), 1u);
  // Gives the claim back, after which the same stop call works again and the count goes from 1 to
  // 0.
  state->abandon_start();
  stop_audio_preview(*state);
  EXPECT_EQ(running(*state), 0u);
}

}  // namespace
}  // namespace lumaquill::commands::recording
