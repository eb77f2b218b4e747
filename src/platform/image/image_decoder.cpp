/*
 * Chooses the PNG or JPEG codec from the bytes themselves, for a full decode or just the
 * dimensions, through one shared dispatch.
 */
#include "platform/image/image_decoder.h"

#include "platform/image/jpeg_codec.h"
#include "platform/image/png_codec.h"

namespace lumaquill::platform {

namespace {

// The parameter Result hides the template of that name here, so callers give the whole return type
// and both codec functions must return something convertible to it.
template <class Result, class Png, class Jpeg>
Result by_format(std::span<const std::uint8_t> bytes, Png png, Jpeg jpeg) {
  if (bytes.empty()) return Error{std::string("cannot decode the picture: no bytes")};
  if (looks_like_png(bytes)) return png(bytes);
  if (looks_like_jpeg(bytes)) return jpeg(bytes);
  return Error{std::string("cannot decode the picture: the bytes are neither PNG nor JPEG")};
}

}  // namespace

ImageResult decode_image(std::span<const std::uint8_t> bytes) {
  return by_format<ImageResult>(bytes, decode_png, decode_jpeg);
}

ImageSizeResult read_image_size(std::span<const std::uint8_t> bytes) {
  return by_format<ImageSizeResult>(bytes, read_png_size, read_jpeg_size);
}

}  // namespace lumaquill::platform
