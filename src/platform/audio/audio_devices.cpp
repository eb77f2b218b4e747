/*
 * Formats a device snapshot as text for people to read. The host and the two defaults come first,
 * then the inputs, with each device going through device_text(). A failure held in the snapshot is
 * printed where its value would stand, so one unreadable part does not cost the rest.
 */
#include "platform/audio/audio_devices.h"

#include "platform/audio/pulse_audio_devices.h"

namespace lumaquill::platform {
namespace {

// "name | f32 | 48000 Hz | 2 ch" or "name | config error: why".
std::string device_text(const AudioDevice& device) {
  std::string text = device.name.value_or("?");
  if (const auto* config = std::get_if<AudioConfig>(&device.config)) {
    text += " | " + config->format + " | " + std::to_string(config->sample_rate) + " Hz | " +
            std::to_string(config->channels) + " ch";
  } else {
    text += " | config error: " + std::get<std::string>(device.config);
  }
  return text;
}

std::string default_line(std::string_view label, const std::optional<AudioDevice>& device) {
  return std::string(label) + ": " + (device ? device_text(*device) : "none") + "\n";
}

}  // namespace

std::string describe_audio_devices(const AudioDeviceSnapshot& snapshot) {
  std::string text = "Host: " + snapshot.host + "\n";
  text += default_line("Default output (loopback)", snapshot.default_output);
  text += default_line("Default input (mic)", snapshot.default_input);
  // An empty list adds no line, which tells it apart from a listing that failed and adds its
  // error.
  if (const auto* inputs = std::get_if<std::vector<AudioDevice>>(&snapshot.inputs)) {
    for (const AudioDevice& input : *inputs) text += "  input: " + device_text(input) + "\n";
  } else {
    text += "input_devices() error: " + std::get<std::string>(snapshot.inputs) + "\n";
  }
  return text;
}

}  // namespace lumaquill::platform
