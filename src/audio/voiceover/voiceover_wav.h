#pragma once

// The voice-over file: a 44-byte WAV header of 32-bit IEEE floats, then the samples as they
// were captured.

#include <array>
#include <cstdint>

namespace lumaquill::audio::voiceover {

inline constexpr std::size_t kWavHeaderBytes = 44;

// The most sample bytes one file can hold: the RIFF size field (36 + data bytes) is 32 bits.
inline constexpr std::uint64_t kWavDataLimit = 4'294'967'259;

// The header of a file holding `data_bytes` of interleaved 32-bit float samples.
std::array<std::uint8_t, kWavHeaderBytes> float_wav_header(std::uint32_t sample_rate,
                                                           std::uint16_t channels,
                                                           std::uint32_t data_bytes);

// `limit` cut down to whole sample frames of `channels` floats (a channel count of 0 counts as 1).
std::uint64_t whole_frames_limit(std::uint64_t limit, std::uint16_t channels);

// The length in seconds of `samples` float values: 0 when the rate is 0.
double take_duration(std::uint64_t samples, std::uint16_t channels, std::uint32_t sample_rate);

}  // namespace lumaquill::audio::voiceover
