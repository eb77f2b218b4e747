/*
 * Converts between pixel buffers and JPEG bytes held in memory, through libjpeg. The encoder hands
 * over rows while the library calls back into grow() for room in the vector that becomes the
 * result. The decoders and the size query share with_header, which owns the decompressor and
 * passes it to a lambda once the header is parsed. A libjpeg failure leaves through on_error's
 * longjmp, lands at the setjmp of the running call and becomes an Error.
 */
#include "platform/image/jpeg_codec.h"

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace lumaquill::platform {
namespace {

constexpr std::uint32_t kMaxDecodeSide = 16384;

// libjpeg reports errors by calling error_exit, which must not return: jump back to the caller
// with the library's message.
struct ErrorManager {
  // Must stay the first member: on_error receives a pointer to this base and casts it to the whole
  // struct. VectorDestination relies on the same layout.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

// Drops libjpeg's warnings. Damage the library can recover from, such as a file cut short,
// therefore does not fail the decoding.
void quiet(j_common_ptr, int) {}

// Writes the compressed data into a growable vector, so that the caller's reservation is used.
struct VectorDestination {
  jpeg_destination_mgr base;
  std::vector<std::uint8_t>* out;
  static constexpr std::size_t kChunk = 16384;
};

// Adds one chunk behind the bytes already written and points libjpeg at it. The resize may move
// the storage, so next_output_byte has to be set anew.
void grow(VectorDestination* dest) {
  const std::size_t used = dest->out->size();
  dest->out->resize(used + VectorDestination::kChunk);
  dest->base.next_output_byte = dest->out->data() + used;
  dest->base.free_in_buffer = VectorDestination::kChunk;
}

void init_destination(j_compress_ptr info) {
  grow(reinterpret_cast<VectorDestination*>(info->dest));
}

boolean empty_output_buffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  // libjpeg expects the whole buffer to have been filled when it calls this.
  dest->base.free_in_buffer = 0;
  grow(dest);
  return TRUE;
}

void term_destination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  // Cuts off the unused tail of the last chunk. For 20000 bytes of output the vector has grown to
  // 32768 with 12768 still free, which leaves 20000.
  dest->out->resize(dest->out->size() - dest->base.free_in_buffer);
}

}  // namespace

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff;
}

BytesResult encode_jpeg(const Image& image, int quality, std::size_t reserve) {
  if (image.width == 0 || image.height == 0)
    return Error{std::string("JPEG encoding: empty picture")};
  if (image.rgba.size() < image.byte_size()) {
    return Error{std::string("JPEG encoding: the pixel buffer is smaller than the picture")};
  }
  std::vector<std::uint8_t> out;
  out.reserve(reserve);
  jpeg_compress_struct info{};
  ErrorManager errors{};
  VectorDestination dest{};
  // jpeg_std_error fills in every handler, so the two replacements have to follow it.
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = &on_error;
  errors.base.emit_message = &quiet;
  // Must be set up before the first libjpeg call that can fail. `info` starts zeroed, so the
  // destroy call finds nothing to free if jpeg_create_compress fails early.
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    return Error{std::string("JPEG encoding: ") + errors.message};
  }
  jpeg_create_compress(&info);
  dest.out = &out;
  dest.base.init_destination = &init_destination;
  dest.base.empty_output_buffer = &empty_output_buffer;
  dest.base.term_destination = &term_destination;
  info.dest = &dest.base;
  info.image_width = image.width;
  info.image_height = image.height;
  // libjpeg-turbo reads RGBA rows as they are and ignores the fourth byte: the alpha is dropped.
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBX;
  // Derives the file's colour space from in_color_space, so it has to follow that assignment. It
  // also resets the quantisation tables, so jpeg_set_quality comes after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const std::size_t stride = std::size_t{image.width} * 4;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.rgba.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  // Flushes the remaining data and calls term_destination, so `out` has its final length only
  // after this.
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return out;
}

namespace {

// Runs `body` on a decompressor whose header has been read. A libjpeg error, in the header or
// in `body`, ends it with the library's message.
template <class Result, class Body>
Result with_header(std::span<const std::uint8_t> bytes, Body body) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = &on_error;
  errors.base.emit_message = &quiet;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return Error{std::string("JPEG decoding: ") + errors.message};
  }
  jpeg_create_decompress(&info);
  // Keeps a pointer to the caller's bytes without copying them. Empty input raises an error here,
  // which ends at the setjmp above.
  jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  Result result = body(info);
  jpeg_destroy_decompress(&info);
  return result;
}

}  // namespace

ImageResult decode_jpeg(std::span<const std::uint8_t> bytes) {
  return with_header<ImageResult>(bytes, [](jpeg_decompress_struct& info) -> ImageResult {
    // Checked before jpeg_start_decompress and the resize allocate. At 16384 by 16384 the RGBA
    // buffer takes 1 GiB.
    if (info.image_width > kMaxDecodeSide || info.image_height > kMaxDecodeSide) {
      return Error{std::string("JPEG decoding: the picture is too large")};
    }
    // jpeg_read_header has set a default output format, so the override belongs between it and
    // jpeg_start_decompress, which computes output_width and output_height.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    Image image;
    image.width = info.output_width;
    image.height = info.output_height;
    image.rgba.resize(image.byte_size());
    const std::size_t stride = std::size_t{image.width} * 4;
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = image.rgba.data() + info.output_scanline * stride;
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return image;
  });
}

Result<RgbPicture> decode_jpeg_rgb(std::span<const std::uint8_t> bytes) {
  using Out = Result<RgbPicture>;
  return with_header<Out>(bytes, [](jpeg_decompress_struct& info) -> Out {
    if (info.image_width > kMaxDecodeSide || info.image_height > kMaxDecodeSide) {
      return Error{std::string("JPEG decoding: the picture is too large")};
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    RgbPicture picture{info.output_width, info.output_height, {}};
    picture.rgb.resize(std::size_t{picture.width} * picture.height * 3);
    const std::size_t stride = std::size_t{picture.width} * 3;
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = picture.rgb.data() + info.output_scanline * stride;
      if (jpeg_read_scanlines(&info, &row, 1) == 0) break;
    }
    // Handles a stop before the first row. After a stop part-way, jpeg_finish_decompress raises an
    // error because rows are missing, so no partial picture is returned.
    if (info.output_scanline == 0) {
      jpeg_abort_decompress(&info);
      return Error{std::string("JPEG decoding: no scanlines")};
    }
    jpeg_finish_decompress(&info);
    return picture;
  });
}

// kMaxDecodeSide is not applied here, so the size may exceed what decode_jpeg accepts.
ImageSizeResult read_jpeg_size(std::span<const std::uint8_t> bytes) {
  return with_header<ImageSizeResult>(bytes, [](jpeg_decompress_struct& info) -> ImageSizeResult {
    return ImageSize{info.image_width, info.image_height};
  });
}

}  // namespace lumaquill::platform
