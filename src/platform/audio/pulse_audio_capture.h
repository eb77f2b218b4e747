#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/audio/audio_capture.h"

namespace lumaquill::platform {

// Streams from PulseAudio, one connection and threaded main loop per stream: the system sound
// is the default sink's monitor, the microphone the default source or the source named
// exactly (a monitor is no microphone). Samples come as 32-bit floats at the source's own rate
// and channels. `timeout` bounds the start, so a server that hangs cannot hold it.
std::shared_ptr<AudioCaptures> make_pulse_audio_captures(std::chrono::milliseconds timeout);

// Why a stream that had started ended, in words for the user, from PulseAudio's error code:
// its source was removed ("the microphone was removed"), the server went away, or the
// server's own text for anything else.
std::string stream_loss_text(AudioRole role, int pulse_error);

}  // namespace lumaquill::platform
