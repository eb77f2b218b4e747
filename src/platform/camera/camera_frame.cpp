/*
 * Converts a camera frame in any of the six pixel formats to packed RGB24. frame_to_rgb24() has
 * convert() pick the routine for the format, then checks that the result covers the frame's stated
 * size. The YUYV and NV12 routines reject a buffer that does not fit their layout before reading
 * it, whereas the gray and BGR ones take what they get and leave a short frame to that final
 * check.
 */
#include "platform/camera/camera_frame.h"

#include <algorithm>

#include <spdlog/fmt/fmt.h>

#include "platform/image/jpeg_codec.h"

namespace lumaquill::platform::camera {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint8_t clamp8(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// BT.601 limited range; >> on a negative int is an arithmetic shift in C++20.
void yuv_to_rgb(std::int32_t y, std::int32_t u, std::int32_t v, std::uint8_t* out) {
  // The factors are scaled by 256, and the added 128 rounds to nearest. White, y 235 with u and v
  // 128, gives c = 219 and (298 * 219 + 128) >> 8 = 255; y 16 gives 0. A y of 255 would give 278,
  // hence the clamp.
  const std::int32_t c = y - 16, d = u - 128, e = v - 128;
  out[0] = clamp8((298 * c + 409 * e + 128) >> 8);
  out[1] = clamp8((298 * c - 100 * d - 208 * e + 128) >> 8);
  out[2] = clamp8((298 * c + 516 * d + 128) >> 8);
}

Result<Bytes> from_yuyv(const Bytes& in) {
  if (in.size() % 4 != 0) {
    return Error{fmt::format("YUYV frame of {} bytes is not whole pixel pairs", in.size())};
  }
  Bytes out(in.size() / 4 * 6);
  for (std::size_t i = 0, o = 0; i < in.size(); i += 4, o += 6) {
    // Four bytes hold Y0 U Y1 V: two pixels with a brightness each and one shared colour, which
    // become six bytes of RGB.
    yuv_to_rgb(in[i], in[i + 1], in[i + 3], &out[o]);
    yuv_to_rgb(in[i + 2], in[i + 1], in[i + 3], &out[o + 3]);
  }
  return out;
}

Result<Bytes> from_nv12(const CameraFrame& f) {
  const std::size_t w = f.width, h = f.height;
  if (w % 2 != 0 || h % 2 != 0) {
    return Error{fmt::format("NV12 frame of odd size {}x{}", w, h)};
  }
  if (f.bytes.size() != w * h * 3 / 2) {
    return Error{fmt::format("NV12 frame of {}x{} has {} bytes", w, h, f.bytes.size())};
  }
  const std::uint8_t* luma = f.bytes.data();
  const std::uint8_t* chroma = luma + w * h;
  Bytes out(w * h * 3);
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      // A U, V pair serves a block of 2x2 pixels, and a chroma row is `w` bytes long. With w = 4,
      // the pixel at x 3, y 2 reads its pair at offset 1 * 4 + 2 = 6.
      const std::uint8_t* uv = chroma + (y / 2) * w + (x / 2) * 2;
      yuv_to_rgb(luma[y * w + x], uv[0], uv[1], &out[(y * w + x) * 3]);
    }
  }
  return out;
}

Bytes from_gray(const Bytes& in) {
  Bytes out(in.size() * 3);
  for (std::size_t i = 0; i < in.size(); ++i) out[i * 3] = out[i * 3 + 1] = out[i * 3 + 2] = in[i];
  return out;
}

Bytes from_bgr(const Bytes& in) {
  Bytes out(in.size(), 0);  // a trailing partial group stays 0
  for (std::size_t i = 0; i + 3 <= in.size(); i += 3) {
    out[i] = in[i + 2];
    out[i + 1] = in[i + 1];
    out[i + 2] = in[i];
  }
  return out;
}

Result<Bytes> convert(const CameraFrame& f) {
  switch (f.format) {
    case PixelFormat::Mjpeg: {
      auto decoded = decode_jpeg_rgb(f.bytes);
      if (!decoded) return Error{decoded.error()};
      return std::move(decoded->rgb);
    }
    case PixelFormat::Yuyv:
      return from_yuyv(f.bytes);
    case PixelFormat::Nv12:
      return from_nv12(f);
    case PixelFormat::Gray:
      return from_gray(f.bytes);
    case PixelFormat::RawRgb:
      return f.bytes;
    case PixelFormat::RawBgr:
      return from_bgr(f.bytes);
  }
  return Error{std::string("unknown pixel format")};
}

}  // namespace

Result<Bytes> frame_to_rgb24(const CameraFrame& frame) {
  auto out = convert(frame);
  if (!out) return out;
  // Widening the first factor makes the whole product 64-bit on 64-bit platforms. A 640x480 frame
  // needs 921600 bytes; a longer result is passed on whole.
  const std::size_t need = std::size_t{frame.width} * frame.height * 3;
  if (out->size() < need) {
    return Error{fmt::format("{} frame of {}x{} gave {} RGB bytes, fewer than {}",
                             pixel_format_name(frame.format), frame.width, frame.height,
                             out->size(), need)};
  }
  return out;
}

}  // namespace lumaquill::platform::camera
