/*
 * Checks the arithmetic behind a 32-bit float WAV take: the header bytes, the largest data size
 * that ends on a whole frame, and the duration. One header is compared byte for byte, and the
 * others are decoded with small little-endian readers, so layout and derived fields are tested
 * separately. The limit and duration tables also cover zero channels, a zero rate and sizes
 * smaller than a frame.
 */
#include "audio/voiceover/voiceover_wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace lumaquill::audio::voiceover {
namespace {

// Reads four bytes, lowest first: 44 ac 00 00 gives 0xac44, which is 44100. The top byte is cast
// before the shift because a uint8_t promotes to int, where a value of 0x80 or more shifted by 24
// would reach the sign bit.
std::uint32_t u32_at(const std::array<std::uint8_t, kWavHeaderBytes>& h, std::size_t at) {
  return h[at] | h[at + 1] << 8 | h[at + 2] << 16 | static_cast<std::uint32_t>(h[at + 3]) << 24;
}
std::uint16_t u16_at(const std::array<std::uint8_t, kWavHeaderBytes>& h, std::size_t at) {
  return static_cast<std::uint16_t>(h[at] | h[at + 1] << 8);
}
// The length is passed because a tag in the header has no terminating zero.
std::string tag_at(const std::array<std::uint8_t, kWavHeaderBytes>& h, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(h.data() + at), 4);
}

TEST(VoiceoverWavTest, HeaderBytesOfAShortMonoTake) {
  // Two samples at 44.1 kHz, byte for byte.
  const std::vector<std::uint8_t> expected = {
      'R',  'I', 'F', 'F', 44, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
      ' ',  16,  0,   0,   0,  3, 0,   1,   0,   0x44, 0xac, 0,   0,   0x10, 0xb1,
      0x02, 0,   4,   0,   32, 0, 'd', 'a', 't', 'a',  8,    0,   0,   0};
  // Two mono samples of 4 bytes make 8 data bytes, so the RIFF size is 36 + 8 = 44. The byte rate
  // is 44100 * 4 = 176400, or 0x0002b110, stored as 10 b1 02 00.
  const auto header = float_wav_header(44100, 1, 8);
  EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), expected);
}

TEST(VoiceoverWavTest, HeaderFieldsFollowRateChannelsAndSize) {
  struct Case {
    std::uint32_t rate;
    std::uint16_t channels;
    std::uint32_t data_bytes;
    std::uint32_t byte_rate;
    std::uint16_t block_align;
  };
  // The block size is 4 bytes times the channels, and the byte rate is that times the sample rate:
  // 6 channels at 96000 Hz give 24 and 2304000.
  const Case cases[] = {
      {48000, 1, 4 * 96000, 192000, 4},
      {48000, 2, 4 * 96000, 384000, 8},
      {44100, 2, 0, 352800, 8},
      {16000, 1, 4, 64000, 4},
      {96000, 6, 24, 2304000, 24},
      // The largest take that fits: the RIFF size is then exactly 2^32 - 1.
      {48000, 1, 4'294'967'259u, 192000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch, " +
                 std::to_string(c.data_bytes) + " bytes");
    const auto h = float_wav_header(c.rate, c.channels, c.data_bytes);
    EXPECT_EQ(tag_at(h, 0), "RIFF");
    // The sum is taken in 64 bits, so a size past 32 bits would fail the comparison instead of
    // wrapping to a matching value.
    EXPECT_EQ(u32_at(h, 4), std::uint64_t{36} + c.data_bytes);
    EXPECT_EQ(tag_at(h, 8), "WAVE");
    EXPECT_EQ(tag_at(h, 12), "fmt ");
    EXPECT_EQ(u32_at(h, 16), 16u);
    EXPECT_EQ(u16_at(h, 20), 3);  // IEEE float
    EXPECT_EQ(u16_at(h, 22), c.channels);
    EXPECT_EQ(u32_at(h, 24), c.rate);
    EXPECT_EQ(u32_at(h, 28), c.byte_rate);
    EXPECT_EQ(u16_at(h, 32), c.block_align);
    EXPECT_EQ(u16_at(h, 34), 32);
    EXPECT_EQ(tag_at(h, 36), "data");
    EXPECT_EQ(u32_at(h, 40), c.data_bytes);
  }
}

TEST(VoiceoverWavTest, LimitIsCutToWholeFrames) {
  struct Case {
    std::uint64_t limit;
    std::uint16_t channels;
    std::uint64_t expected;
  };
  // A frame is 4 bytes per channel, and the limit is rounded down to a multiple of it. With 2
  // channels, 100 becomes 12 * 8 = 96, and 7 becomes 0 because not even one frame fits.
  const Case cases[] = {
      {kWavDataLimit, 1, 4'294'967'256},
      {kWavDataLimit, 2, 4'294'967'256},
      {kWavDataLimit, 6, 4'294'967'256},
      {kWavDataLimit, 5, 4'294'967'240},
      {100, 0, 100},  // no channels counts as one
      {100, 2, 96},
      {7, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.limit) + " bytes, " + std::to_string(c.channels) + " ch");
    EXPECT_EQ(whole_frames_limit(c.limit, c.channels), c.expected);
  }
}

TEST(VoiceoverWavTest, DurationOfATake) {
  struct Case {
    std::uint64_t samples;
    std::uint16_t channels;
    std::uint32_t rate;
    double seconds;
  };
  // The sample count covers all channels together, so 96000 values in stereo at 48000 Hz last one
  // second. Zero channels count as one, and a zero rate gives 0 instead of a division by zero.
  const Case cases[] = {
      {96000, 1, 48000, 2.0}, {96000, 2, 48000, 1.0}, {96000, 0, 48000, 2.0}, {0, 2, 48000, 0.0},
      {96000, 1, 0, 0.0},     {0, 0, 0, 0.0},         {441, 1, 44100, 0.01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.samples) + " values, " + std::to_string(c.channels) + " ch, " +
                 std::to_string(c.rate) + " Hz");
    const double seconds = take_duration(c.samples, c.channels, c.rate);
    EXPECT_TRUE(std::isfinite(seconds));
    EXPECT_DOUBLE_EQ(seconds, c.seconds);
  }
}

}  // namespace
}  // namespace lumaquill::audio::voiceover
