#pragma once

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace lumaquill::shell::testing_support {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(std::string_view s) { return Bytes(s.begin(), s.end()); }

// One complete Brotli stream of `text`, as the build step makes them.
inline Bytes compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  Bytes out(size);
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

}  // namespace lumaquill::shell::testing_support
