/*
 * Builds the WAV header and does the frame arithmetic for a take. HeaderWriter appends fields at a
 * running offset, so the order of calls in float_wav_header() is the layout of the file.
 */
#include "audio/voiceover/voiceover_wav.h"

#include <algorithm>

namespace lumaquill::audio::voiceover {
namespace {

constexpr std::uint16_t kIeeeFloat = 3;
constexpr std::uint16_t kBitsPerSample = 32;

std::uint64_t frame_bytes(std::uint16_t channels) {
  return std::uint64_t{4} * std::max<std::uint16_t>(channels, 1);
}

// Nothing checks at_ against the array's end: the fields written must add up to kWavHeaderBytes.
class HeaderWriter {
 public:
  explicit HeaderWriter(std::array<std::uint8_t, kWavHeaderBytes>& out) : out_(out) {}
  HeaderWriter& tag(const char (&text)[5]) {
    for (int i = 0; i < 4; ++i) out_[at_++] = static_cast<std::uint8_t>(text[i]);
    return *this;
  }
  HeaderWriter& u16(std::uint16_t v) { return little_endian(v, 2); }
  HeaderWriter& u32(std::uint32_t v) { return little_endian(v, 4); }

 private:
  // Lowest byte first whatever the machine's own order: 0x1234 as two bytes becomes 34 12.
  HeaderWriter& little_endian(std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_[at_++] = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
  }
  std::array<std::uint8_t, kWavHeaderBytes>& out_;
  std::size_t at_ = 0;
};

}  // namespace

std::array<std::uint8_t, kWavHeaderBytes> float_wav_header(std::uint32_t sample_rate,
                                                           std::uint16_t channels,
                                                           std::uint32_t data_bytes) {
  const auto block_align = static_cast<std::uint16_t>(channels * 4);
  std::array<std::uint8_t, kWavHeaderBytes> header{};
  // The RIFF size leaves out its own 8 bytes, hence 36 of the 44; the sum fits 32 bits only while
  // data_bytes stays within kWavDataLimit. For 48000 Hz stereo, block_align is 8 and the byte rate
  // 384000.
  HeaderWriter(header)
      .tag("RIFF")
      .u32(36 + data_bytes)
      .tag("WAVE")
      .tag("fmt ")
      .u32(16)
      .u16(kIeeeFloat)
      .u16(channels)
      .u32(sample_rate)
      .u32(sample_rate * block_align)
      .u16(block_align)
      .u16(kBitsPerSample)
      .tag("data")
      .u32(data_bytes);
  return header;
}

// For stereo, 4294967259 leaves 3 over 8-byte frames and becomes 4294967256.
std::uint64_t whole_frames_limit(std::uint64_t limit, std::uint16_t channels) {
  return limit - limit % frame_bytes(channels);
}

double take_duration(std::uint64_t samples, std::uint16_t channels, std::uint32_t sample_rate) {
  if (sample_rate == 0) return 0.0;
  return static_cast<double>(samples) / std::max<std::uint16_t>(channels, 1) / sample_rate;
}

}  // namespace lumaquill::audio::voiceover
