#include "platform/image/png_codec.h"

#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include "base/usable_cpus.h"

namespace lumaquill::platform {
namespace {

// Decoding refuses pictures larger than this, so that a hostile header cannot make us allocate
// gigabytes; 16384 covers an 8K monitor twice over.
constexpr std::uint32_t kMaxDecodeSide = 16384;

struct CtxDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxDeleter>;

// Encoding is the slow half of a screenshot (a 4K screen is 33 MB of pixels), so the picture is
// cut into bands of rows that are filtered and compressed on all usable CPUs at once and joined
// into one zlib stream, as pigz does; libspng (used for decoding) compresses on one thread only.
// Settings: the Paeth filter on every row, and zlib's run-length strategy at level 1. Screen
// content is flat areas, gradients and text, which Paeth turns into long runs of small values;
// run-length matching finds those as fast as plain Huffman coding while the full matcher costs
// more time than it saves bytes (measured on a busy 4K desktop: 2.0 MB against 2.3 MB at level
// 1 with the default strategy, and 1.9 MB at level 6 with every filter tried, four times slower).
constexpr std::size_t kRowsPerTask = 128;
constexpr std::size_t kMaxBands = 16;
constexpr std::size_t kRowsPerBatch = 16;

struct Band {
  std::vector<std::uint8_t> idat;  // a whole IDAT chunk: length, type, data, CRC
  std::uint32_t adler = 1;         // of the band's filtered rows
  std::size_t raw_size = 0;
  std::string error;
};

void put_be32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

void append_chunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data,
                  std::size_t size) {
  std::uint8_t head[8];
  put_be32(head, static_cast<std::uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  out.insert(out.end(), head, head + 8);
  if (size > 0) out.insert(out.end(), data, data + size);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
  std::uint8_t tail[4];
  put_be32(tail, static_cast<std::uint32_t>(crc));
  out.insert(out.end(), tail, tail + 4);
}

void append_prepared_chunk(std::vector<std::uint8_t>& out, const Band& band) {
  out.insert(out.end(), band.idat.begin(), band.idat.end());
}

std::size_t band_count(const Image& image, unsigned cpus) {
  const std::size_t by_rows = std::max<std::size_t>(1, image.height / kRowsPerTask);
  return std::min({by_rows, std::size_t{cpus == 0 ? usable_cpus() : cpus}, kMaxBands});
}

// Row `y` with the Paeth filter (type 4) into `out`: the filter byte, then the differences.
void paeth_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t stride,
               std::uint8_t* out) {
  out[0] = 4;
  ++out;
  if (above == nullptr) {
    // Above the first row is nothing (zeros): Paeth then predicts from the left neighbour.
    for (std::size_t i = 0; i < 4; ++i) out[i] = row[i];
    for (std::size_t i = 4; i < stride; ++i)
      out[i] = static_cast<std::uint8_t>(row[i] - row[i - 4]);
    return;
  }
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
  for (std::size_t i = 4; i < stride; ++i) {
    const int a = row[i - 4], b = above[i], c = above[i - 4];
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    out[i] = static_cast<std::uint8_t>(row[i] - predicted);
  }
}

// Filters and deflates rows [first, first + count) into a ready IDAT chunk. Every band but the
// last ends on a byte boundary without closing the stream, so the bands join into one stream.
Band compress_band(const Image& image, std::size_t stride, std::size_t first, std::size_t count,
                   bool last) {
  Band band;
  const std::size_t end = std::min<std::size_t>(first + count, image.height);
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_RLE) != Z_OK) {
    band.error = "cannot start the compressor";
    return band;
  }
  band.idat.resize(8);  // length and type, filled in at the end
  std::memcpy(band.idat.data() + 4, "IDAT", 4);
  std::vector<std::uint8_t> filtered(kRowsPerBatch * (stride + 1));
  const std::uint8_t* pixels = image.rgba.data();
  for (std::size_t y = first; y < end;) {
    const std::size_t batch = std::min(kRowsPerBatch, end - y);
    for (std::size_t k = 0; k < batch; ++k) {
      const std::size_t row = y + k;
      paeth_row(pixels + row * stride, row == 0 ? nullptr : pixels + (row - 1) * stride, stride,
                filtered.data() + k * (stride + 1));
    }
    const std::size_t size = batch * (stride + 1);
    band.adler =
        static_cast<std::uint32_t>(adler32(band.adler, filtered.data(), static_cast<uInt>(size)));
    band.raw_size += size;
    y += batch;
    const bool final_batch = y >= end;
    z.next_in = filtered.data();
    z.avail_in = static_cast<uInt>(size);
    const int flush = !final_batch ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
    do {
      const std::size_t used = band.idat.size();
      band.idat.resize(used + std::max<std::size_t>(size / 2, 65536));
      z.next_out = band.idat.data() + used;
      z.avail_out = static_cast<uInt>(band.idat.size() - used);
      const int rc = deflate(&z, flush);
      band.idat.resize(band.idat.size() - z.avail_out);
      if (rc == Z_STREAM_ERROR) {
        band.error = "the compressor failed";
        deflateEnd(&z);
        return band;
      }
    } while (z.avail_in > 0 || z.avail_out == 0);
  }
  deflateEnd(&z);
  const std::size_t data_size = band.idat.size() - 8;
  put_be32(band.idat.data(), static_cast<std::uint32_t>(data_size));
  const uLong crc = crc32(0, band.idat.data() + 4, static_cast<uInt>(data_size + 4));
  std::uint8_t tail[4];
  put_be32(tail, static_cast<std::uint32_t>(crc));
  band.idat.insert(band.idat.end(), tail, tail + 4);
  return band;
}

std::string spng_error(const char* what, int code) {
  return std::string(what) + ": " + spng_strerror(code);
}

std::string read_header(spng_ctx* ctx, std::span<const std::uint8_t> bytes, spng_ihdr* ihdr) {
  if (int rc = spng_set_png_buffer(ctx, bytes.data(), bytes.size())) {
    return spng_error("PNG decoding", rc);
  }
  if (int rc = spng_get_ihdr(ctx, ihdr)) return spng_error("PNG decoding", rc);
  return {};
}

}  // namespace

bool looks_like_png(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

BytesResult encode_png(const Image& image, std::size_t reserve, unsigned cpus) {
  if (image.width == 0 || image.height == 0)
    return Error{std::string("PNG encoding: empty picture")};
  if (image.rgba.size() < image.byte_size()) {
    return Error{std::string("PNG encoding: the pixel buffer is smaller than the picture")};
  }
  const std::size_t stride = std::size_t{image.width} * 4;
  const std::size_t bands = band_count(image, cpus);
  const std::uint32_t rows_per_band =
      static_cast<std::uint32_t>((image.height + bands - 1) / bands);
  std::vector<Band> done(bands);
  {
    std::vector<std::jthread> workers;
    for (std::size_t b = 1; b < bands; ++b) {
      workers.emplace_back([&, b] {
        done[b] = compress_band(image, stride, b * rows_per_band, rows_per_band, b == bands - 1);
      });
    }
    done[0] = compress_band(image, stride, 0, rows_per_band, bands == 1);
  }  // the workers are joined here

  std::uint32_t adler = done[0].adler;
  std::size_t total = 0;
  for (std::size_t b = 0; b < bands; ++b) {
    if (!done[b].error.empty()) return Error{"PNG encoding: " + done[b].error};
    if (b > 0) {
      adler = static_cast<std::uint32_t>(
          adler32_combine(adler, done[b].adler, static_cast<z_off_t>(done[b].raw_size)));
    }
    total += done[b].idat.size();
  }
  std::vector<std::uint8_t> out;
  out.reserve(std::max(reserve, total + 128));
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.insert(out.end(), kSignature, kSignature + 8);
  std::uint8_t ihdr[13] = {};
  put_be32(ihdr, image.width);
  put_be32(ihdr + 4, image.height);
  ihdr[8] = 8;  // bits per channel
  ihdr[9] = 6;  // truecolour with alpha
  append_chunk(out, "IHDR", ihdr, sizeof ihdr);
  // One zlib stream over all bands: its header first, the bands' deflate data in order, and
  // the checksum of all filtered rows last.
  static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};
  append_chunk(out, "IDAT", kZlibHeader, 2);
  for (const Band& band : done) append_prepared_chunk(out, band);
  std::uint8_t trailer[4];
  put_be32(trailer, adler);
  append_chunk(out, "IDAT", trailer, 4);
  append_chunk(out, "IEND", nullptr, 0);
  return out;
}

ImageSizeResult read_png_size(std::span<const std::uint8_t> bytes) {
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return Error{std::string("PNG decoding: out of memory")};
  spng_ihdr ihdr{};
  if (std::string error = read_header(ctx.get(), bytes, &ihdr); !error.empty()) return Error{error};
  return ImageSize{ihdr.width, ihdr.height};
}

ImageResult decode_png(std::span<const std::uint8_t> bytes) {
  Ctx ctx(spng_ctx_new(0));
  if (!ctx) return Error{std::string("PNG decoding: out of memory")};
  spng_set_image_limits(ctx.get(), kMaxDecodeSide, kMaxDecodeSide);
  spng_set_chunk_limits(ctx.get(), 64u << 20, 64u << 20);
  spng_ihdr ihdr{};
  if (std::string error = read_header(ctx.get(), bytes, &ihdr); !error.empty()) return Error{error};
  std::size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size)) {
    return Error{spng_error("PNG decoding", rc)};
  }
  Image image;
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.rgba.resize(size);
  if (int rc =
          spng_decode_image(ctx.get(), image.rgba.data(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
    return Error{spng_error("PNG decoding", rc)};
  }
  return image;
}

}  // namespace lumaquill::platform
