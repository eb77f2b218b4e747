#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio/audio_devices.h"

namespace lumaquill::platform {

// How long one snapshot may wait for the server: callers run on the main thread, and a server
// that hangs must not freeze the program.
inline constexpr std::chrono::milliseconds kPulseTimeout{2000};

// Reads the devices through a private connection per snapshot, never starting a server.
// The loopback is the default sink's monitor source; the inputs are all sources, monitors
// included, since each one can be recorded.
std::unique_ptr<AudioDevices> make_pulse_audio_devices(std::chrono::milliseconds timeout);

// PulseAudio's short sample format name ("float32le", "s16le", ...) as the report writes it:
// the native-endian float32, s16 and s32 become "f32", "i16" and "i32", "u8" stays; every
// other format (24-bit, A-law, the foreign byte order) keeps PulseAudio's name.
std::string pulse_format_name(std::string_view pulse_name);

}  // namespace lumaquill::platform
