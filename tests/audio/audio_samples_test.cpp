/*
 * Checks conversion of raw sample bytes to floats, the level computed from floats, and the way
 * back to bytes. The inputs are fractions a float holds exactly, so most results can be compared
 * for equality.
 */
#include "audio/audio_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace lumaquill::audio {
namespace {

using platform::SampleFormat;

// Lays the values out in memory as a stream would deliver them, in the machine's byte order.
template <class T>
std::vector<std::uint8_t> bytes_of(std::initializer_list<T> values) {
  std::vector<std::uint8_t> out(values.size() * sizeof(T));
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

TEST(AudioSamplesTest, EachFormatConvertsByItsRule) {
  const struct {
    const char* what;
    SampleFormat format;
    std::vector<std::uint8_t> bytes;
    // Signed formats divide by half their range, 127 / 128 = 0.9921875; unsigned ones first
    // subtract the midpoint, (192 - 128) / 128 = 0.5. Floats pass through, even beyond 1.
    std::vector<float> floats;
  } cases[] = {
      {"I8", SampleFormat::I8, bytes_of<std::int8_t>({127, -128, 0}), {0.9921875f, -1.0f, 0.0f}},
      {"I16", SampleFormat::I16, bytes_of<std::int16_t>({-32768, 16384}), {-1.0f, 0.5f}},
      {"I32", SampleFormat::I32, bytes_of<std::int32_t>({INT32_MIN, 1 << 30}), {-1.0f, 0.5f}},
      {"U8", SampleFormat::U8, bytes_of<std::uint8_t>({128, 0, 192}), {0.0f, -1.0f, 0.5f}},
      {"U16", SampleFormat::U16, bytes_of<std::uint16_t>({32768, 0}), {0.0f, -1.0f}},
      {"F32", SampleFormat::F32, bytes_of<float>({0.25f, -2.0f}), {0.25f, -2.0f}},
      {"a part sample is left out", SampleFormat::I16, {0x00, 0x40, 0x01}, {0.5f}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(to_float_samples(c.format, c.bytes), c.floats) << c.what;
  }
  for (const auto format :
       {SampleFormat::I64, SampleFormat::U32, SampleFormat::U64, SampleFormat::F64}) {
    EXPECT_FALSE(is_convertible(format)) << platform::sample_format_name(format);
  }
}

TEST(AudioSamplesTest, TheLevelIsOneFigureOverEveryChannel) {
  // An empty buffer has to give 0 rather than divide zero by zero.
  EXPECT_EQ(root_mean_square({}), 0.0f);
  // Left full scale, right silent: sqrt((1 + 0 + 1 + 0) / 4).
  const std::vector<float> stereo{1.0f, 0.0f, -1.0f, 0.0f};
  EXPECT_FLOAT_EQ(root_mean_square(stereo), std::sqrt(0.5f));
  const std::vector<float> bytes_in{0.5f, -0.25f};
  const auto bytes = float_bytes(bytes_in);
  ASSERT_EQ(bytes.size(), 8u);
  EXPECT_EQ(to_float_samples(SampleFormat::F32, bytes), bytes_in);
}

}  // namespace
}  // namespace lumaquill::audio
