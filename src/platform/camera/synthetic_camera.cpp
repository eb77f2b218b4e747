/*
 * Plays a camera for test runs, delivering numbered pictures at the pace of the chosen mode. The
 * option text is parsed into modes and optional faults, and open() picks a mode with the same
 * choose_mode() rules as any listed modes would get. take() works out from the clock which frame
 * is current, draws its number as black and white squares over a gradient, encodes that in the
 * mode's format and waits until the frame is due. start() must come before take(), because frame
 * times are counted from it.
 */
#include "platform/camera/synthetic_camera.h"

#include <chrono>
#include <thread>

#include <spdlog/fmt/fmt.h>

#include "platform/backend_options.h"
#include "platform/image/jpeg_codec.h"

namespace lumaquill::platform::camera {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

std::optional<PixelFormat> format_named(std::string_view name) {
  for (const auto f : {PixelFormat::Mjpeg, PixelFormat::Yuyv, PixelFormat::Nv12, PixelFormat::Gray,
                       PixelFormat::RawRgb, PixelFormat::RawBgr}) {
    // Comparing with pixel_format_name() keeps the option text and the log names the same; case
    // matters.
    if (pixel_format_name(f) == name) return f;
  }
  return std::nullopt;
}

// "MJPEG-1280x720@25"
std::optional<CameraMode> parse_mode(std::string_view text) {
  const auto dash = text.find('-'), x = text.find('x'), at = text.find('@');
  // The separators must come in this order, or the lengths passed to substr below would wrap. In
  // "MJPEG-1280x720@25" they stand at 5, 10 and 14, which yields "1280", "720" and "25".
  if (dash == std::string_view::npos || x == std::string_view::npos ||
      at == std::string_view::npos || !(dash < x && x < at)) {
    return std::nullopt;
  }
  CameraMode mode;
  const auto format = format_named(text.substr(0, dash));
  // The whole mode is refused if a number has stray characters or is out of range. A rate of 0 in
  // particular must not get through, because take() divides by it.
  if (!format || !parse_option_number(text.substr(dash + 1, x - dash - 1), mode.width) ||
      !parse_option_number(text.substr(x + 1, at - x - 1), mode.height) ||
      !parse_option_number(text.substr(at + 1), mode.fps) || mode.width < 16 || mode.height < 2 ||
      mode.width > 4096 || mode.height > 4096 || mode.fps == 0 || mode.fps > 240) {
    return std::nullopt;
  }
  mode.format = *format;
  return mode;
}

// A fixed gradient under the counter.
Bytes background(std::uint32_t w, std::uint32_t h) {
  Bytes rgb(std::size_t{w} * h * 3);
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      auto* p = &rgb[(std::size_t{y} * w + x) * 3];
      p[0] = static_cast<std::uint8_t>(x * 255 / w);
      p[1] = static_cast<std::uint8_t>(y * 255 / h);
      p[2] = 128;
    }
  }
  return rgb;
}

// Takes the picture by value and draws on that copy, so the cached background keeps no trace of
// earlier numbers.
Bytes draw_rgb(Bytes rgb, std::uint32_t w, std::uint32_t h, std::uint64_t number) {
  const std::uint32_t side = std::min(w / kCounterBits, h);
  for (int bit = 0; bit < kCounterBits; ++bit) {
    // The highest bit is drawn at the left, white for 1 and black for 0, so the number 5 ends in
    // white, black, white.
    const bool on = (number >> (kCounterBits - 1 - bit)) & 1;
    for (std::uint32_t y = 0; y < side; ++y) {
      for (std::uint32_t x = bit * side; x < (bit + 1) * side; ++x) {
        auto* p = &rgb[(std::size_t{y} * w + x) * 3];
        p[0] = p[1] = p[2] = on ? 255 : 0;
      }
    }
  }
  return rgb;
}

std::uint8_t luma(const std::uint8_t* p) {
  // Gives limited-range brightness, matching what the RGB conversion expects: white is 56228 / 256
  // + 16 = 235 and black is 16, which convert back to 255 and 0.
  return static_cast<std::uint8_t>((66 * p[0] + 129 * p[1] + 25 * p[2] + 128) / 256 + 16);
}

// The picture in the camera's own format; the inverse of the conversion to RGB24 closely
// enough for the counter to survive it.
Result<Bytes> encode(const Bytes& rgb, std::uint32_t w, std::uint32_t h, PixelFormat format) {
  switch (format) {
    case PixelFormat::Mjpeg: {
      // The buffer starts at 255 so that the alpha bytes, which the loop skips, stay opaque.
      Image image{w, h, Bytes(std::size_t{w} * h * 4, 255)};
      for (std::size_t i = 0, o = 0; i < rgb.size(); i += 3, o += 4) {
        image.rgba[o] = rgb[i];
        image.rgba[o + 1] = rgb[i + 1];
        image.rgba[o + 2] = rgb[i + 2];
      }
      return encode_jpeg(image, 85, rgb.size() / 8);
    }
    case PixelFormat::Yuyv: {
      Bytes out(std::size_t{w} * h * 2);
      for (std::size_t px = 0; px + 1 < std::size_t{w} * h; px += 2) {
        out[px * 2] = luma(&rgb[px * 3]);
        // 128 is neutral chroma, so the picture loses its colour; the black and white squares do
        // not need any.
        out[px * 2 + 1] = 128;
        out[px * 2 + 2] = luma(&rgb[px * 3 + 3]);
        out[px * 2 + 3] = 128;
      }
      return out;
    }
    case PixelFormat::Nv12: {
      // The fill with 128 already makes the chroma plane neutral; the loop then overwrites just
      // the first w * h bytes with brightness.
      Bytes out(std::size_t{w} * h * 3 / 2, 128);
      for (std::size_t px = 0; px < std::size_t{w} * h; ++px) out[px] = luma(&rgb[px * 3]);
      return out;
    }
    case PixelFormat::Gray: {
      Bytes out(std::size_t{w} * h);
      // Green alone is enough, since the squares have equal channels and keep their exact values.
      for (std::size_t px = 0; px < out.size(); ++px) out[px] = rgb[px * 3 + 1];
      return out;
    }
    case PixelFormat::RawRgb:
      return rgb;
    case PixelFormat::RawBgr: {
      Bytes out = rgb;
      for (std::size_t i = 0; i + 2 < out.size(); i += 3) std::swap(out[i], out[i + 2]);
      return out;
    }
  }
  return Error{std::string("unknown pixel format")};
}

class SyntheticCamera final : public Camera {
 public:
  SyntheticCamera(CameraMode mode, const SyntheticCameraOptions& options)
      : mode_(mode), options_(options) {}

  Result<void> start() override {
    started_ = true;
    // Frame 0 is due at this moment and frame n is due n / fps seconds later.
    first_due_ = Clock::now();
    return Ok{};
  }
  CameraMode mode() const override { return mode_; }

  Result<CameraFrame> take(std::chrono::milliseconds timeout) override {
    if (!started_) return Error{std::string("the stream is not started")};
    const auto now = Clock::now();
    const auto deadline = now + timeout;
    // Frames not taken in time are gone, as a driver drops them: the next one is the current.
    const auto current = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - first_due_).count() * mode_.fps /
        1'000'000'000);
    next_ = std::max(next_, current);
    // The limit is compared with the frame's number, not with how many were taken, so skipped
    // frames count too. The full timeout is slept through, as a caller of a hung device would
    // experience it.
    if (options_.stall_after && next_ >= *options_.stall_after) {
      std::this_thread::sleep_until(deadline);
      return Error{fmt::format("no frame within {} ms", timeout.count())};
    }
    const auto due =
        first_due_ + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::nanoseconds(next_ * 1'000'000'000ull / mode_.fps));
    // `next_` is not advanced here, so a later call can still deliver this frame.
    if (due > deadline) {
      std::this_thread::sleep_until(deadline);
      return Error{fmt::format("no frame within {} ms", timeout.count())};
    }
    const bool wrong = options_.wrong_size_after && next_ >= *options_.wrong_size_after;
    // The frame states its halved width, while mode() goes on reporting the full one; that
    // mismatch is what a test can look for.
    const std::uint32_t w = wrong ? mode_.width / 2 : mode_.width;
    // The gradient depends on the size alone, so it is rebuilt only when the width changes: on the
    // first frame and when the wrong size sets in.
    if (background_w_ != w) {
      background_ = background(w, mode_.height);
      background_w_ = w;
    }
    auto bytes =
        encode(draw_rgb(background_, w, mode_.height, next_), w, mode_.height, mode_.format);
    // Counted before the error check, so a frame that fails to encode uses up its number and is
    // not tried again.
    ++next_;
    if (!bytes) return Error{bytes.error()};
    // Made ahead and handed over on time, as a camera delivers at its own pace.
    std::this_thread::sleep_until(due);
    return CameraFrame{w, mode_.height, mode_.format, std::move(*bytes)};
  }

  void stop() override { started_ = false; }

 private:
  CameraMode mode_;
  SyntheticCameraOptions options_;
  bool started_ = false;
  Clock::time_point first_due_;
  std::uint64_t next_ = 0;
  Bytes background_;
  std::uint32_t background_w_ = 0;
};

class SyntheticCameras final : public Cameras {
 public:
  explicit SyntheticCameras(SyntheticCameraOptions options) : options_(std::move(options)) {}

  Result<std::vector<CameraInfo>> list() override {
    return std::vector<CameraInfo>{{kSyntheticCameraName, 0}};
  }

  Result<std::unique_ptr<Camera>> open(std::uint32_t index, FormatRequest request) override {
    if (index != 0) return Error{fmt::format("no camera at index {}", index)};
    auto mode = choose_mode(request, options_.modes);
    if (!mode) return Error{mode.error()};
    // The camera keeps its own copy of the options and does not depend on this object staying
    // alive.
    return std::unique_ptr<Camera>(std::make_unique<SyntheticCamera>(*mode, options_));
  }

 private:
  SyntheticCameraOptions options_;
};

}  // namespace

Result<SyntheticCameraOptions> parse_synthetic_camera(const std::string& text) {
  const auto parts = backend_option_parts(text, "synthetic");
  if (!parts) return Error{"unknown camera " + text};
  SyntheticCameraOptions options;
  for (const std::string_view part : *parts) {
    if (part.starts_with("modes=")) {
      // A given list replaces the default modes instead of adding to them. An empty "modes=" is
      // accepted and leaves none, which makes open() fail in choose_mode().
      options.modes.clear();
      std::string_view list = part.substr(6);
      while (!list.empty()) {
        const auto comma = list.find(',');
        const auto mode = parse_mode(list.substr(0, comma));
        if (!mode) return Error{"bad mode in " + text};
        options.modes.push_back(*mode);
        // Without a comma the entry just read was the last, and the empty view ends the loop. A
        // trailing comma leaves an empty rest as well and is therefore accepted.
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
      }
    } else if (part.starts_with("stall-after=")) {
      std::uint64_t n = 0;
      // 12 is the length of "stall-after=", as 6 and 17 are those of the other two prefixes; a
      // renamed option needs its number changed too.
      if (!parse_option_number(part.substr(12), n)) return Error{"bad stall-after in " + text};
      options.stall_after = n;
    } else if (part.starts_with("wrong-size-after=")) {
      std::uint64_t n = 0;
      if (!parse_option_number(part.substr(17), n)) {
        return Error{"bad wrong-size-after in " + text};
      }
      options.wrong_size_after = n;
    } else {
      // An unknown option fails the whole text, so a misspelt one cannot quietly run a test
      // without its fault.
      return Error{"unknown camera option in " + text};
    }
  }
  return options;
}

std::shared_ptr<Cameras> make_synthetic_cameras(SyntheticCameraOptions options) {
  return std::make_shared<SyntheticCameras>(std::move(options));
}

}  // namespace lumaquill::platform::camera
