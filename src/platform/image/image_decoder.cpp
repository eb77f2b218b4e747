#include "platform/image/image_decoder.h"

#include "platform/image/jpeg_codec.h"
#include "platform/image/png_codec.h"

namespace lumaquill::platform {

ImageResult decode_image(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::string("cannot decode the picture: no bytes");
  if (looks_like_png(bytes)) return decode_png(bytes);
  if (looks_like_jpeg(bytes)) return decode_jpeg(bytes);
  return std::string("cannot decode the picture: the bytes are neither PNG nor JPEG");
}

}  // namespace lumaquill::platform
