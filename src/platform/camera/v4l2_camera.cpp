/*
 * Finds V4L2 nodes that can capture, settles a mode with one of them and streams its frames
 * through memory-mapped buffers. Opening runs in a fixed order on a single open device: probe,
 * list modes, choose, negotiate, and only then does the device move into the camera object. The
 * format has to be set before start() requests buffers, since the driver sizes them for it. While
 * streaming, buffers circulate: take() dequeues a filled one, builds a frame from it and queues it
 * again. Device calls return 0 or an errno value, so a non-zero result is the error itself.
 */
#include "platform/camera/v4l2_camera.h"

#include <linux/videodev2.h>

#include <cmath>
#include <cstring>

#include <spdlog/fmt/fmt.h>

namespace lumaquill::platform::camera {
namespace {

// The number asked for; the driver may grant more or fewer, so start() loops over the count it
// writes back.
constexpr std::uint32_t kBufferCount = 4;

// An empty result makes list_v4l2_modes() skip the format and negotiate() refuse it.
std::optional<PixelFormat> format_of(std::uint32_t fourcc) {
  switch (fourcc) {
    case V4L2_PIX_FMT_MJPEG:
      return PixelFormat::Mjpeg;
    case V4L2_PIX_FMT_YUYV:
      return PixelFormat::Yuyv;
    case V4L2_PIX_FMT_NV12:
      return PixelFormat::Nv12;
    case V4L2_PIX_FMT_GREY:
      return PixelFormat::Gray;
    case V4L2_PIX_FMT_RGB24:
      return PixelFormat::RawRgb;
    case V4L2_PIX_FMT_BGR24:
      return PixelFormat::RawBgr;
    default:
      return std::nullopt;
  }
}

// The inverse of format_of(); 0 is reached only by a value outside the listed enumerators.
std::uint32_t fourcc_of(PixelFormat format) {
  switch (format) {
    case PixelFormat::Mjpeg:
      return V4L2_PIX_FMT_MJPEG;
    case PixelFormat::Yuyv:
      return V4L2_PIX_FMT_YUYV;
    case PixelFormat::Nv12:
      return V4L2_PIX_FMT_NV12;
    case PixelFormat::Gray:
      return V4L2_PIX_FMT_GREY;
    case PixelFormat::RawRgb:
      return V4L2_PIX_FMT_RGB24;
    case PixelFormat::RawBgr:
      return V4L2_PIX_FMT_BGR24;
  }
  return 0;
}

std::string failed(const char* call, int error) {
  return fmt::format("{} failed: {}", call, std::strerror(error));
}

// A frame interval as whole frames per second, at least 1.
std::uint32_t rate_of(const v4l2_fract& interval) {
  // Avoids a division by zero. Callers read 0 as "no rate": rates() leaves it out and negotiate()
  // keeps the wanted one.
  if (interval.numerator == 0) return 0;
  // The rate is the inverse of the interval: 1001/30000 s gives 29.97, rounded to 30. An interval
  // of 5/1 s gives 0.2, which rounds to 0 and is raised to 1, so a slow mode is not mistaken for a
  // missing rate.
  return std::max<std::uint32_t>(
      1,
      static_cast<std::uint32_t>(std::lround(double(interval.denominator) / interval.numerator)));
}

// Asks for index 0, 1, 2 and so on until the call fails. Any error ends the list, so a device that
// does not enumerate intervals yields an empty one.
std::vector<std::uint32_t> rates(V4l2Device& device, std::uint32_t fourcc, std::uint32_t w,
                                 std::uint32_t h) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i = 0;; ++i) {
    v4l2_frmivalenum e{};
    e.index = i;
    e.pixel_format = fourcc;
    e.width = w;
    e.height = h;
    if (device.ioctl(VIDIOC_ENUM_FRAMEINTERVALS, &e) != 0) break;
    if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
      if (const auto r = rate_of(e.discrete)) out.push_back(r);
    } else {
      // A range: its shortest interval.
      if (const auto r = rate_of(e.stepwise.min)) out.push_back(r);
      // One entry describes the whole range, so there is no further index to ask for.
      break;
    }
  }
  return out;
}

// The field has a fixed size, so the scan for the terminator stops at `size` even when none is
// found.
std::string text_of(const __u8* bytes, std::size_t size) {
  const auto* c = reinterpret_cast<const char*>(bytes);
  return std::string(c, strnlen(c, size));
}

// `name`, when given, is filled once the query succeeds, even if the result is false.
bool can_capture(V4l2Device& device, std::string* name) {
  v4l2_capability cap{};
  if (device.ioctl(VIDIOC_QUERYCAP, &cap) != 0) return false;
  // `capabilities` covers the whole physical device, `device_caps` just this node. A webcam's
  // metadata node can show video capture in the first but not in the second.
  const std::uint32_t caps =
      (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  if (name) *name = text_of(cap.card, sizeof cap.card);
  // Streaming is required too, because start() works with mapped buffers and not with read().
  return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

// Expects a device whose format is already negotiated to `mode`, and owns it from then on.
class V4l2Camera final : public Camera {
 public:
  V4l2Camera(std::unique_ptr<V4l2Device> device, CameraMode mode)
      : device_(std::move(device)), mode_(mode) {}
  // The stream ends before its buffers are unmapped. Both steps run while device_ is still open,
  // as members are destroyed after this body.
  ~V4l2Camera() override {
    stop();
    release_buffers();
  }

  // Every buffer is mapped and queued before the stream is switched on, so the driver has room for
  // the first frames. After an error streaming_ stays false, and what was mapped so far waits in
  // buffers_ for the destructor.
  Result<void> start() override {
    v4l2_requestbuffers req{};
    req.count = kBufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (const int e = device_->ioctl(VIDIOC_REQBUFS, &req))
      return Error{failed("VIDIOC_REQBUFS", e)};
    if (req.count == 0) return Error{std::string("the device gave no buffers")};
    for (std::uint32_t i = 0; i < req.count; ++i) {
      v4l2_buffer buf{};
      buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      buf.memory = V4L2_MEMORY_MMAP;
      buf.index = i;
      // Fills in the buffer's length and the offset that stands for it in the mmap call.
      if (const int e = device_->ioctl(VIDIOC_QUERYBUF, &buf)) {
        return Error{failed("VIDIOC_QUERYBUF", e)};
      }
      void* address = device_->map(buf.length, buf.m.offset);
      if (!address) return Error{std::string("could not map a frame buffer")};
      // Recorded before it is queued, so that the mapping is still released if queueing fails.
      buffers_.push_back({address, buf.length});
      if (const int e = device_->ioctl(VIDIOC_QBUF, &buf)) return Error{failed("VIDIOC_QBUF", e)};
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int e = device_->ioctl(VIDIOC_STREAMON, &type)) {
      return Error{failed("VIDIOC_STREAMON", e)};
    }
    streaming_ = true;
    return Ok{};
  }

  CameraMode mode() const override { return mode_; }

  // Damaged frames, timeouts and device failures all come back as errors; none of them clears
  // streaming_, so the caller may try again.
  Result<CameraFrame> take(std::chrono::milliseconds timeout) override {
    if (!streaming_) return Error{std::string("the stream is not started")};
    // Waiting comes first, since dequeuing from a non-blocking device with no filled buffer fails
    // at once.
    const int ready = device_->wait_readable(static_cast<int>(timeout.count()));
    if (ready == 0) return Error{fmt::format("no frame within {} ms", timeout.count())};
    if (ready < 0) return Error{std::string("the device failed while waiting for a frame")};
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (const int e = device_->ioctl(VIDIOC_DQBUF, &buf)) return Error{failed("VIDIOC_DQBUF", e)};
    // The index comes from the driver and is checked before it selects a mapping.
    if (buf.index >= buffers_.size())
      return Error{std::string("the device gave an unknown buffer")};
    const auto& b = buffers_[buf.index];
    const auto* data = static_cast<const std::uint8_t*>(b.address);
    // `bytesused` is the filled part, which for MJPEG differs from frame to frame. The cap at the
    // mapped length keeps the read inside the mapping.
    CameraFrame frame{mode_.width,
                      mode_.height,
                      mode_.format,
                      {data, data + std::min<std::size_t>(buf.bytesused, b.length)}};
    // Read before the buffer is queued again, because that call may rewrite the flags. A damaged
    // buffer goes back as well; if it did not, four damaged frames would use up a set of four.
    const bool broken = buf.flags & V4L2_BUF_FLAG_ERROR;
    if (const int e = device_->ioctl(VIDIOC_QBUF, &buf)) return Error{failed("VIDIOC_QBUF", e)};
    if (broken) return Error{std::string("the device marked the frame as damaged")};
    return frame;
  }

  // Does nothing unless streaming, so the destructor can call it after an explicit stop. The
  // mappings stay until release_buffers().
  void stop() override {
    if (!streaming_) return;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    device_->ioctl(VIDIOC_STREAMOFF, &type);
    streaming_ = false;
  }

 private:
  // The length is needed both to unmap and to bound what take() reads.
  struct Mapped {
    void* address;
    std::size_t length;
  };
  void release_buffers() {
    for (const auto& b : buffers_) device_->unmap(b.address, b.length);
    buffers_.clear();
  }

  std::unique_ptr<V4l2Device> device_;
  CameraMode mode_;
  std::vector<Mapped> buffers_;
  // True from a successful VIDIOC_STREAMON until stop(); take() refuses to run otherwise.
  bool streaming_ = false;
};

// Asks the device for `wanted` and reads back what it took; a device that changes the size or
// format is refused, as the conversion relies on both.
Result<CameraMode> negotiate(V4l2Device& device, const CameraMode& wanted) {
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = wanted.width;
  fmt.fmt.pix.height = wanted.height;
  fmt.fmt.pix.pixelformat = fourcc_of(wanted.format);
  fmt.fmt.pix.field = V4L2_FIELD_NONE;
  if (const int e = device.ioctl(VIDIOC_S_FMT, &fmt)) return Error{failed("VIDIOC_S_FMT", e)};
  // The driver may succeed yet adjust the request, for example 1280x720 to 640x480, so the
  // returned fields decide and not the return code alone.
  const auto got = format_of(fmt.fmt.pix.pixelformat);
  if (!got || *got != wanted.format || fmt.fmt.pix.width != wanted.width ||
      fmt.fmt.pix.height != wanted.height) {
    return Error{fmt::format("the device would not take {} {}x{}", pixel_format_name(wanted.format),
                             wanted.width, wanted.height)};
  }
  CameraMode mode = wanted;
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // V4L2 takes the time per frame, so 30 fps is written as 1/30 s. If the driver answers 1/25, the
  // mode reports 25.
  parm.parm.capture.timeperframe = {1, wanted.fps};
  // A device that cannot set its rate keeps its own; the rate is measured later anyway.
  if (device.ioctl(VIDIOC_S_PARM, &parm) == 0) {
    if (const auto r = rate_of(parm.parm.capture.timeperframe)) mode.fps = r;
  }
  return mode;
}

// Keeps no device open itself: list() closes each one after probing, and open() gives its device
// to the camera.
class V4l2Cameras final : public Cameras {
 public:
  explicit V4l2Cameras(std::shared_ptr<V4l2System> system) : system_(std::move(system)) {}

  Result<std::vector<CameraInfo>> list() override {
    std::vector<CameraInfo> out;
    // `n` is the N of /dev/videoN, the number open() expects, and not a position in the list; the
    // numbers can have gaps.
    for (const auto n : system_->device_numbers()) {
      auto device = system_->open(n);
      std::string name;
      // Metadata nodes and busy devices are no cameras to offer.
      if (device && can_capture(**device, &name)) out.push_back({name, n});
    }
    return out;
  }

  // Until the last line `device` owns the open node, so every early return closes it.
  Result<std::unique_ptr<Camera>> open(std::uint32_t index, FormatRequest request) override {
    auto device = system_->open(index);
    if (!device) return Error{device.error()};
    if (!can_capture(**device, nullptr)) {
      return Error{fmt::format("/dev/video{} is no capture device", index)};
    }
    auto modes = list_v4l2_modes(**device);
    if (!modes) return Error{modes.error()};
    auto chosen = choose_mode(request, *modes);
    if (!chosen) return Error{chosen.error()};
    auto mode = negotiate(**device, *chosen);
    if (!mode) return Error{mode.error()};
    return std::unique_ptr<Camera>(std::make_unique<V4l2Camera>(std::move(*device), *mode));
  }

 private:
  std::shared_ptr<V4l2System> system_;
};

}  // namespace

// Three nested enumerations: formats, sizes of a format, rates of a size. A size for which no rate
// is reported adds no mode.
Result<std::vector<CameraMode>> list_v4l2_modes(V4l2Device& device) {
  std::vector<CameraMode> modes;
  for (std::uint32_t f = 0;; ++f) {
    v4l2_fmtdesc desc{};
    desc.index = f;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (const int e = device.ioctl(VIDIOC_ENUM_FMT, &desc)) {
      // EINVAL marks the end of the format list. Other errors fail the whole call, whereas in the
      // size loop any error just ends that format's sizes.
      if (e == EINVAL) break;
      return Error{failed("VIDIOC_ENUM_FMT", e)};
    }
    const auto format = format_of(desc.pixelformat);
    if (!format) continue;
    for (std::uint32_t s = 0;; ++s) {
      v4l2_frmsizeenum size{};
      size.index = s;
      size.pixel_format = desc.pixelformat;
      if (device.ioctl(VIDIOC_ENUM_FRAMESIZES, &size) != 0) break;
      const bool discrete = size.type == V4L2_FRMSIZE_TYPE_DISCRETE;
      const std::uint32_t w = discrete ? size.discrete.width : size.stepwise.max_width;
      const std::uint32_t h = discrete ? size.discrete.height : size.stepwise.max_height;
      for (const auto fps : rates(device, desc.pixelformat, w, h)) {
        modes.push_back({w, h, fps, *format});
      }
      // As with intervals, a range of sizes is a single entry.
      if (!discrete) break;
    }
  }
  return modes;
}

std::shared_ptr<Cameras> make_v4l2_cameras(std::shared_ptr<V4l2System> system) {
  return std::make_shared<V4l2Cameras>(std::move(system));
}

}  // namespace lumaquill::platform::camera
