/*
 * Runs the V4L2 camera code against a driver made of plain data, so that listing, opening,
 * streaming and failures need no hardware. A FakeSystem hands a FakeDevice to the code under test
 * and keeps a bare pointer to it. The device answers each ioctl from its list of formats and
 * records the formats, intervals and buffers it is told about, and the tests compare that record
 * with what the camera reports. Its ioctl() returns 0 or the errno value itself, not −1 with errno
 * set.
 */
#include "platform/camera/v4l2_camera.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

namespace lumaquill::platform::camera {
namespace {

using namespace std::chrono_literals;
using enum PixelFormat;

// One listed size of a format, with its rates (frames per second) or one range of them.
struct FakeSize {
  std::uint32_t width, height;
  std::vector<std::uint32_t> fps;
  bool stepwise = false;  // a range of sizes up to this one, of intervals down to 1/fps[0]
};
// A format's place in the list is the index it is enumerated by, so the order written here is the
// order in which modes come out.
struct FakeFormat {
  std::uint32_t fourcc;
  std::vector<FakeSize> sizes;
};

// Answers the V4L2 calls as a driver would, from its description; records what it was told.
struct FakeDevice final : V4l2Device {
  std::string card = "Fake Cam";
  // Tests overwrite this to turn the device into something other than a camera.
  std::uint32_t caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  std::vector<FakeFormat> formats;
  bool keeps_its_size = false;  // answers S_FMT with its first size whatever was asked
  std::vector<v4l2_pix_format> set_formats;
  std::vector<v4l2_fract> set_intervals;
  // One entry per buffer: its length is the number of buffers granted, and an entry's place is the
  // buffer's index.
  std::vector<std::vector<std::uint8_t>> memory = std::vector<std::vector<std::uint8_t>>(2);
  // Indexes of the buffers the driver holds, the oldest first.
  std::vector<std::uint32_t> queued;
  // What wait_readable() answers: 1 for a frame, 0 for a timeout, −1 for a failure.
  int ready = 1;
  bool streaming = false;
  // Points outside the device, because the count is read after the device is destroyed.
  int* unmapped = nullptr;

  int ioctl(unsigned long request, void* arg) override {
    switch (request) {
      case VIDIOC_QUERYCAP: {
        auto* c = static_cast<v4l2_capability*>(arg);
        std::snprintf(reinterpret_cast<char*>(c->card), sizeof c->card, "%s", card.c_str());
        // This flag says that `device_caps` is filled in. In V4L2 that field describes the one
        // node, while `capabilities` speaks for the whole device.
        c->capabilities = caps | V4L2_CAP_DEVICE_CAPS;
        c->device_caps = caps;
        return 0;
      }
      case VIDIOC_ENUM_FMT: {
        auto* d = static_cast<v4l2_fmtdesc*>(arg);
        // EINVAL is how V4L2 ends a list: the caller counts the index up from 0 until it comes.
        if (d->index >= formats.size()) return EINVAL;
        d->pixelformat = formats[d->index].fourcc;
        return 0;
      }
      case VIDIOC_ENUM_FRAMESIZES: {
        auto* s = static_cast<v4l2_frmsizeenum*>(arg);
        const auto* f = find(s->pixel_format);
        if (!f || s->index >= f->sizes.size()) return EINVAL;
        const auto& size = f->sizes[s->index];
        if (size.stepwise) {
          s->type = V4L2_FRMSIZE_TYPE_STEPWISE;
          // Smallest, largest and step, for width and then height. The 1920×1088 used below fits
          // the step of 16, as 1088 is 68 × 16.
          s->stepwise = {16, size.width, 16, 16, size.height, 16};
        } else {
          s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
          s->discrete = {size.width, size.height};
        }
        return 0;
      }
      case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto* i = static_cast<v4l2_frmivalenum*>(arg);
        const auto* size = find(i->pixel_format, i->width, i->height);
        if (!size || i->index >= size->fps.size()) return EINVAL;
        if (size->stepwise) {
          i->type = V4L2_FRMIVAL_TYPE_STEPWISE;
          // Shortest, longest and step. These are times and not rates, so the shortest, 1/50 s for
          // 50 fps, stands for the highest rate.
          i->stepwise = {{1, size->fps[0]}, {1, 1}, {1, size->fps[0]}};
        } else {
          // For 30 fps the numerator is 10,000,000 / 30 cut to 333,333; turned back, that is
          // 30.00003 fps, a hair above the whole rate.
          i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
          // Drivers give intervals such as 333333/10000000; whole rates come out.
          i->discrete = {10'000'000 / size->fps[i->index], 10'000'000};
        }
        return 0;
      }
      case VIDIOC_S_FMT: {
        auto& pix = static_cast<v4l2_format*>(arg)->fmt.pix;
        // Recorded before any change, so tests see what was asked for and not what was granted.
        set_formats.push_back(pix);
        if (keeps_its_size) {
          pix.width = formats[0].sizes[0].width;
          pix.height = formats[0].sizes[0].height;
        }
        // Two bytes per pixel, whatever the format.
        pix.sizeimage = pix.width * pix.height * 2;
        return 0;
      }
      case VIDIOC_S_PARM: {
        auto& t = static_cast<v4l2_streamparm*>(arg)->parm.capture.timeperframe;
        set_intervals.push_back(t);
        return 0;
      }
      case VIDIOC_REQBUFS: {
        // Grants its own number of buffers whatever was asked, as a driver may.
        static_cast<v4l2_requestbuffers*>(arg)->count = memory.size();
        return 0;
      }
      case VIDIOC_QUERYBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->length = 64;
        // The offset is only a token that comes back in map(), so the buffer's index serves.
        b->m.offset = b->index;
        return 0;
      }
      case VIDIOC_QBUF:
        queued.push_back(static_cast<v4l2_buffer*>(arg)->index);
        return 0;
      case VIDIOC_DQBUF: {
        // Nothing queued means nothing to fill, so a camera that did not give its buffers back
        // would soon end up here.
        if (queued.empty()) return EAGAIN;
        auto* b = static_cast<v4l2_buffer*>(arg);
        b->index = queued.front();
        queued.erase(queued.begin());
        b->bytesused = 6;
        // The fill tells the buffers apart: buffer 0 holds ones and buffer 1 holds twos. Only 6 of
        // the 64 bytes count as the frame. Since 64 is also the length reported for mapping, the
        // vector keeps its storage and the address given out by map() stays good.
        memory[b->index].assign(64, static_cast<std::uint8_t>(b->index + 1));
        return 0;
      }
      case VIDIOC_STREAMON:
        streaming = true;
        return 0;
      case VIDIOC_STREAMOFF:
        streaming = false;
        return 0;
    }
    // The usual answer to an ioctl a driver does not know.
    return ENOTTY;
  }
  // `offset` is the buffer index from VIDIOC_QUERYBUF. The vector keeps ownership of the memory,
  // so unmap() has nothing to free and only counts.
  void* map(std::size_t length, off_t offset) override {
    memory[offset].resize(length);
    return memory[offset].data();
  }
  void unmap(void*, std::size_t) override {
    if (unmapped) ++*unmapped;
  }
  // Ignores the time limit and answers at once, so the timeout test does not really wait.
  int wait_readable(int) override { return ready; }

  const FakeFormat* find(std::uint32_t fourcc) const {
    for (const auto& f : formats) {
      if (f.fourcc == fourcc) return &f;
    }
    return nullptr;
  }
  // Needs the exact size, so a range is found only by its largest width and height.
  const FakeSize* find(std::uint32_t fourcc, std::uint32_t w, std::uint32_t h) const {
    const auto* f = find(fourcc);
    if (!f) return nullptr;
    for (const auto& s : f->sizes) {
      if (s.width == w && s.height == h) return &s;
    }
    return nullptr;
  }
};

// Hands out the devices it holds, each once, by number.
struct FakeSystem final : V4l2System {
  // Holds a maker for each number rather than a device, so each open() builds a fresh one and
  // nothing set on an earlier device carries over.
  std::map<std::uint32_t, std::function<std::unique_ptr<FakeDevice>()>> devices;
  // The device opened last. Not owned: the pointer returned by open() owns it.
  FakeDevice* last = nullptr;

  std::vector<std::uint32_t> device_numbers() override {
    // The map is sorted, so numbers come out rising, gaps and all.
    std::vector<std::uint32_t> out;
    for (const auto& [n, _] : devices) out.push_back(n);
    return out;
  }
  Result<std::unique_ptr<V4l2Device>> open(std::uint32_t number) override {
    const auto it = devices.find(number);
    if (it == devices.end()) {
      return Error{"/dev/video" + std::to_string(number) + ": No such file or directory"};
    }
    auto device = it->second();
    // Taken before the ownership moves on to the caller.
    last = device.get();
    return std::unique_ptr<V4l2Device>(std::move(device));
  }
};

// Several tests rest on its order and rates: YUYV 640×480 at 30 comes first and so answers a
// request without preference, and MJPEG at 60 is the highest rate in a known format. H.264 at 90
// is there to be left out.
const std::vector<FakeFormat> kUsualCamera = {
    {V4L2_PIX_FMT_YUYV, {{640, 480, {30, 15}}, {1280, 720, {10}}}},
    {V4L2_PIX_FMT_MJPEG, {{640, 480, {30}}, {1280, 720, {60, 25}}, {1920, 1080, {30}}}},
    {v4l2_fourcc('H', '2', '6', '4'), {{1920, 1080, {90}}}},
};

std::unique_ptr<FakeDevice> device_with(std::vector<FakeFormat> formats) {
  auto device = std::make_unique<FakeDevice>();
  device->formats = std::move(formats);
  return device;
}

TEST(V4l2CameraTest, ModesListedInTheDevicesOrder) {
  struct Case {
    const char* name;
    std::vector<FakeFormat> formats;
    std::vector<CameraMode> modes;
  };
  // Rates keep the device's order too, 60 before 25, without sorting. A device that lists nothing
  // gives an empty list and not an error.
  const std::vector<Case> cases = {
      {"formats, sizes and rates; unknown formats left out",
       kUsualCamera,
       {{640, 480, 30, Yuyv},
        {640, 480, 15, Yuyv},
        {1280, 720, 10, Yuyv},
        {640, 480, 30, Mjpeg},
        {1280, 720, 60, Mjpeg},
        {1280, 720, 25, Mjpeg},
        {1920, 1080, 30, Mjpeg}}},
      {"every named format",
       {{V4L2_PIX_FMT_NV12, {{64, 48, {5}}}},
        {V4L2_PIX_FMT_GREY, {{64, 48, {5}}}},
        {V4L2_PIX_FMT_RGB24, {{64, 48, {5}}}},
        {V4L2_PIX_FMT_BGR24, {{64, 48, {5}}}}},
       {{64, 48, 5, Nv12}, {64, 48, 5, Gray}, {64, 48, 5, RawRgb}, {64, 48, 5, RawBgr}}},
      {"ranges give their largest size and highest rate",
       {{V4L2_PIX_FMT_YUYV, {{1920, 1088, {50}, true}}}},
       {{1920, 1088, 50, Yuyv}}},
      {"nothing listed", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = device_with(c.formats);
    const auto modes = list_v4l2_modes(*device);
    ASSERT_TRUE(modes.has_value()) << modes.error();
    EXPECT_EQ(*modes, c.modes);
  }
}

TEST(V4l2CameraTest, OnlyCaptureDevicesAreListed) {
  auto system = std::make_shared<FakeSystem>();
  system->devices[0] = [] { return device_with(kUsualCamera); };
  system->devices[1] = [] {
    auto metadata = device_with({});
    // Has streaming but no video capture, like the metadata node that many webcams show beside the
    // real one.
    metadata->caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    return metadata;
  };
  system->devices[4] = [] {
    auto d = device_with(kUsualCamera);
    d->card = "Desk Cam";
    return d;
  };
  const auto listed = make_v4l2_cameras(system)->list();
  ASSERT_TRUE(listed.has_value());
  // The number is that of the device node, 4, and not its place in the list.
  EXPECT_EQ(*listed, (std::vector<CameraInfo>{{"Fake Cam", 0}, {"Desk Cam", 4}}));
}

TEST(V4l2CameraTest, EachRequestSetsItsModeOnTheDevice) {
  struct Case {
    FormatRequest request;
    std::vector<FakeFormat> formats;
    std::optional<CameraMode> mode;  // none where the open fails
  };
  const std::vector<Case> cases = {
      {FormatRequest::Mjpeg720p30, kUsualCamera, CameraMode{1280, 720, 25, Mjpeg}},
      // The H.264 mode at 90 fps is not listed: the highest rate is among the known formats.
      {FormatRequest::HighestFrameRate, kUsualCamera, CameraMode{1280, 720, 60, Mjpeg}},
      {FormatRequest::NoPreference, kUsualCamera, CameraMode{640, 480, 30, Yuyv}},
      {FormatRequest::Mjpeg720p30,
       {{V4L2_PIX_FMT_MJPEG, {{640, 480, {30}}, {1920, 1080, {15}}}}},
       std::nullopt},
      {FormatRequest::HighestFrameRate,
       {{V4L2_PIX_FMT_MJPEG, {{640, 480, {30}}, {1920, 1080, {15}}}}},
       CameraMode{640, 480, 30, Mjpeg}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.request));
    auto system = std::make_shared<FakeSystem>();
    // Captures `c` by reference, which holds because the device is opened within the same turn of
    // the loop.
    system->devices[2] = [&] { return device_with(c.formats); };
    auto camera = make_v4l2_cameras(system)->open(2, c.request);
    ASSERT_EQ(camera.has_value(), c.mode.has_value());
    if (!c.mode) {
      EXPECT_TRUE(system->last->set_formats.empty());
      continue;
    }
    EXPECT_EQ((*camera)->mode(), *c.mode);
    // Exactly one format is set: the mode is chosen from the listing, not found by trying several
    // on the device.
    ASSERT_EQ(system->last->set_formats.size(), 1u);
    const auto& pix = system->last->set_formats[0];
    EXPECT_EQ(pix.width, c.mode->width);
    EXPECT_EQ(pix.height, c.mode->height);
    // Two formats are enough here, as the expected modes are all MJPEG or YUYV.
    EXPECT_EQ(pix.pixelformat, c.mode->format == Mjpeg ? V4L2_PIX_FMT_MJPEG : V4L2_PIX_FMT_YUYV);
    ASSERT_EQ(system->last->set_intervals.size(), 1u);
    // The device is told the time per frame, the inverse of the rate: 25 fps is 1/25 s.
    EXPECT_EQ(system->last->set_intervals[0].numerator, 1u);
    EXPECT_EQ(system->last->set_intervals[0].denominator, c.mode->fps);
  }
}

TEST(V4l2CameraTest, RefusedOpens) {
  auto system = std::make_shared<FakeSystem>();
  system->devices[0] = [] {
    auto d = device_with(kUsualCamera);
    // The call succeeds but answers 640×480 to a request for 1280×720. V4L2 lets a driver adjust
    // the size, so the open must compare the answer with what it asked.
    d->keeps_its_size = true;
    return d;
  };
  system->devices[1] = [] {
    auto d = device_with(kUsualCamera);
    d->caps = V4L2_CAP_VIDEO_OUTPUT;
    return d;
  };
  const auto cameras = make_v4l2_cameras(system);
  const auto changed = cameras->open(0, FormatRequest::Mjpeg720p30);
  ASSERT_FALSE(changed.has_value());
  EXPECT_EQ(changed.error(), "the device would not take MJPEG 1280x720");
  EXPECT_EQ(cameras->open(1, FormatRequest::NoPreference).error(),
            "/dev/video1 is no capture device");
  // The system's own message reaches the caller unchanged.
  EXPECT_EQ(cameras->open(5, FormatRequest::NoPreference).error(),
            "/dev/video5: No such file or directory");
}

TEST(V4l2CameraTest, FramesComeFromTheMappedBuffersWithinTheTimeLimit) {
  auto system = std::make_shared<FakeSystem>();
  // Declared before the camera so that it is still there when the device is destroyed.
  int unmapped = 0;
  system->devices[0] = [&] {
    auto d = device_with(kUsualCamera);
    d->unmapped = &unmapped;
    return d;
  };
  auto camera = make_v4l2_cameras(system)->open(0, FormatRequest::NoPreference);
  ASSERT_TRUE(camera.has_value());
  FakeDevice& device = *system->last;
  EXPECT_FALSE((*camera)->take(1s).has_value());  // not started
  ASSERT_TRUE((*camera)->start().has_value());
  EXPECT_TRUE(device.streaming);
  // start() must hand over both buffers, since the driver can only fill those it holds.
  EXPECT_EQ(device.queued, (std::vector<std::uint32_t>{0, 1}));

  // The queue begins as 0, 1. The first take gets buffer 0, filled with 1, and puts it back,
  // leaving 1, 0; the second gets buffer 1, filled with 2; the third gets buffer 0 again. Without
  // the return the third take would find the queue empty.
  for (const std::uint8_t fill : {1, 2, 1}) {  // the buffers in turn, each queued again
    const auto frame = (*camera)->take(1s);
    ASSERT_TRUE(frame.has_value()) << frame.error();
    // Six bytes, the used part, and not the whole 64-byte buffer.
    EXPECT_EQ(frame->bytes, std::vector<std::uint8_t>(6, fill));
    EXPECT_EQ(frame->format, Yuyv);
    EXPECT_EQ(frame->width, 640u);
  }
  device.ready = 0;
  EXPECT_EQ((*camera)->take(20ms).error(), "no frame within 20 ms");
  // A failed wait must come back as an error, just as a timeout does.
  device.ready = -1;
  EXPECT_FALSE((*camera)->take(20ms).has_value());

  (*camera)->stop();
  // Read before the reset below, which destroys the camera and with it the device that `device`
  // refers to.
  EXPECT_FALSE(device.streaming);
  camera->reset();
  // One unmap for each of the two buffers.
  EXPECT_EQ(unmapped, 2);
}

}  // namespace
}  // namespace lumaquill::platform::camera
