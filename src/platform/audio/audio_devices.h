#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumaquill::platform {

// A device's default stream configuration.
struct AudioConfig {
  // "f32", "i16", "i32" or "u8"; other formats keep the sound server's own name.
  std::string format;
  std::uint32_t sample_rate = 0;
  std::uint32_t channels = 0;
  bool operator==(const AudioConfig&) const = default;
};

struct AudioDevice {
  std::optional<std::string> name;                // nothing when the name could not be read
  std::variant<AudioConfig, std::string> config;  // or why it could not be read
  bool monitor = false;                           // what an output plays, not a microphone
  std::optional<std::string> description;         // the text the sound server shows people
  bool operator==(const AudioDevice&) const = default;
};

// The audio devices as the capture code sees them at one moment. Failures are part of the
// data, so that whoever shows it can say what went wrong.
struct AudioDeviceSnapshot {
  std::string host;                           // the audio system's name, one line
  std::optional<AudioDevice> default_output;  // what the system plays, captured as loopback
  std::optional<AudioDevice> default_input;   // the microphone (never a monitor)
  std::variant<std::vector<AudioDevice>, std::string> inputs;  // or why they could not be listed
};

class AudioDevices {
 public:
  virtual ~AudioDevices() = default;
  // Never fails and never waits without bound; failures are inside the snapshot.
  virtual AudioDeviceSnapshot snapshot() = 0;
};

// The lines "Host: ...", "Default output (loopback): ...", "Default input (mic): ..." and one
// "  input: ..." per input (or one "input_devices() error: ..."), each ending with a line feed.
std::string describe_audio_devices(const AudioDeviceSnapshot& snapshot);

}  // namespace lumaquill::platform
