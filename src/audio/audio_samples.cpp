/*
 * Turns a source's raw sample bytes into floats, measures their level, and turns floats back into
 * bytes. is_convertible and to_float_samples must list the same formats: one accepted by the first
 * but unknown to the second would yield an empty vector and so no sound. Channels are not told
 * apart; interleaved samples are handled as one run.
 */
#include "audio/audio_samples.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace lumaquill::audio {
namespace {

using platform::SampleFormat;

static_assert(std::endian::native == std::endian::little,
              "samples are copied as they are into little-endian streams");

// Copies each sample out with memcpy because the bytes need not be aligned for T. A trailing
// partial sample is ignored: 5 bytes of 16-bit data give 2 samples. `offset` moves the midpoint of
// unsigned formats to zero, so U8 values 0, 128 and 255 become -1, 0 and about 0.992.
template <class T>
void convert(std::span<const std::uint8_t> bytes, std::vector<float>& out, float offset,
             float scale) {
  const std::size_t n = bytes.size() / sizeof(T);
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    T x;
    std::memcpy(&x, bytes.data() + i * sizeof(T), sizeof(T));
    out[i] = (static_cast<float>(x) - offset) / scale;
  }
}

}  // namespace

bool is_convertible(SampleFormat format) {
  switch (format) {
    case SampleFormat::I8:
    case SampleFormat::I16:
    case SampleFormat::I32:
    case SampleFormat::U8:
    case SampleFormat::U16:
    case SampleFormat::F32:
      return true;
    default:
      return false;
  }
}

std::vector<float> to_float_samples(SampleFormat format, std::span<const std::uint8_t> bytes) {
  std::vector<float> out;
  switch (format) {
    case SampleFormat::I8:
      convert<std::int8_t>(bytes, out, 0.0f, 128.0f);
      break;
    case SampleFormat::I16:
      convert<std::int16_t>(bytes, out, 0.0f, 32768.0f);
      break;
    case SampleFormat::I32:
      // In double: a float cannot hold every 32-bit value, and x / 2^31 must stay in [-1, 1).
      out.resize(bytes.size() / 4);
      for (std::size_t i = 0; i < out.size(); ++i) {
        std::int32_t x;
        std::memcpy(&x, bytes.data() + i * 4, 4);
        out[i] = static_cast<float>(static_cast<double>(x) / 2147483648.0);
      }
      break;
    case SampleFormat::U8:
      convert<std::uint8_t>(bytes, out, 128.0f, 128.0f);
      break;
    case SampleFormat::U16:
      convert<std::uint16_t>(bytes, out, 32768.0f, 32768.0f);
      break;
    // Already floats, so they are copied without scaling or clamping; values beyond 1 pass through
    // as they are.
    case SampleFormat::F32:
      out.resize(bytes.size() / 4);
      std::memcpy(out.data(), bytes.data(), out.size() * 4);
      break;
    default:
      break;
  }
  return out;
}

// Squaring keeps opposite signs from cancelling: 0.5 and -0.5 give 0.5, not 0. An empty span
// returns 0 and avoids the division by zero. A NaN sample makes the result NaN, which
// mic_level_payload turns into null.
float root_mean_square(std::span<const float> samples) {
  if (samples.empty()) return 0.0f;
  float sum = 0.0f;
  for (const float s : samples) sum += s * s;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

std::vector<std::uint8_t> float_bytes(std::span<const float> samples) {
  std::vector<std::uint8_t> bytes(samples.size() * sizeof(float));
  // An empty span may have a null data pointer, which memcpy must not be given even for a length
  // of zero.
  if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

}  // namespace lumaquill::audio
