#include "video/recorder/frame_blit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "temp_folder.h"
#include "video/recorder/ffmpeg_on_path.h"

namespace lumaquill::video::recorder {
namespace {

using testing::TempFolder;

TEST(FrameBlitTest, OutputRectangles) {
  struct Case {
    const char* what;
    std::uint32_t width, height;
    std::optional<PixelRect> crop;
    OutputRect expected;
  };
  const std::vector<Case> cases{
      {"even frame, taken whole", 1920, 1080, std::nullopt, {{0, 0, 1920, 1080}, false}},
      {"odd width loses its last column", 1365, 768, std::nullopt, {{0, 0, 1364, 768}, true}},
      {"odd window", 801, 601, std::nullopt, {{0, 0, 800, 600}, true}},
      {"area crop", 1920, 1080, PixelRect{100, 50, 640, 480}, {{100, 50, 640, 480}, true}},
      {"odd crop made even", 1920, 1080, PixelRect{1, 1, 641, 481}, {{1, 1, 640, 480}, true}},
      {"crop past the right edge: whole frame",
       1920,
       1080,
       PixelRect{1800, 0, 640, 480},
       {{0, 0, 1920, 1080}, true}},
      {"crop whose end would wrap in 32 bits",
       1920,
       1080,
       PixelRect{0xFFFFFFF0u, 0, 64, 64},
       {{0, 0, 1920, 1080}, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(output_rect(c.width, c.height, c.crop), c.expected);
  }
}

// A frame whose every pixel is a grey that tells its row and column (index row × 16 + column,
// grey 8 + 2 × index, so that no two give the same luma), with padding after each row.
struct Fixture {
  std::uint32_t width, height;
  std::size_t pitch;
  std::vector<std::uint8_t> bytes;
  static std::uint8_t grey(unsigned index) { return static_cast<std::uint8_t>(8 + 2 * index); }
  Fixture(std::uint32_t w, std::uint32_t h, std::size_t padding)
      : width(w), height(h), pitch(std::size_t{w} * 4 + padding), bytes(pitch * h, 0xEE) {
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::size_t b = 0; b < std::size_t{w} * 4; ++b) {
        bytes[y * pitch + b] = grey(y * 16 + static_cast<unsigned>(b / 4));
      }
    }
  }
  FrameBytes view() const { return {bytes, pitch, width, height}; }
};

// Which fixture index each luma stands for, read off solid greys: the converter's own answer for
// a grey, whose colours the FFmpeg comparison below holds to. Black's luma reads as ".".
std::map<int, std::string> luma_names() {
  std::map<int, std::string> names{{16, "."}};
  for (unsigned index = 0; index < 64; ++index) {
    const std::vector<std::uint8_t> solid(2 * 2 * 4, Fixture::grey(index));
    std::vector<std::uint8_t> out;
    blit_frame({solid, 8, 2, 2}, {{0, 0, 2, 2}, false}, 2, 2, out);
    EXPECT_TRUE(names.emplace(out[0], std::to_string(index)).second) << "luma " << int(out[0]);
  }
  return names;
}

// The picture's luma as fixture indexes, rows split by "|", and whether both chroma planes are
// wholly neutral (a grey, and black, have no colour).
std::string picture(const std::vector<std::uint8_t>& out, std::uint32_t w, std::uint32_t h) {
  static const auto names = luma_names();
  const platform::FrameLayout layout{w, h};
  EXPECT_EQ(out.size(), layout.bytes());
  std::string text;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const auto found = names.find(out[std::size_t{y} * w + x]);
      text += (found == names.end() ? "?" : found->second) + (x + 1 < w ? " " : "");
    }
    if (y + 1 < h) text += "|";
  }
  const bool neutral = std::all_of(out.begin() + static_cast<std::ptrdiff_t>(layout.u_offset()),
                                   out.end(), [](std::uint8_t v) { return v == 128; });
  return neutral ? text : text + " (coloured chroma)";
}

TEST(FrameBlitTest, CopiesTheRectangleToTheTopLeftAndBlackensTheRest) {
  const Fixture frame(5, 3, 8);  // 8 bytes of padding after each row
  struct Case {
    const char* what;
    OutputRect rect;
    std::uint32_t out_width, out_height;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"odd frame cut to even", output_rect(5, 3, std::nullopt), 4, 2, "0 1 2 3|16 17 18 19"},
      {"crop", {{1, 1, 2, 2}, true}, 2, 2, "17 18|33 34"},
      {"larger frame than the recording: its top-left", {{0, 0, 5, 3}, false}, 2, 2, "0 1|16 17"},
      {"smaller frame than the recording: black around it",
       {{0, 0, 5, 3}, false},
       6,
       4,
       "0 1 2 3 4 .|16 17 18 19 20 .|32 33 34 35 36 .|. . . . . ."},
      {"cut smaller than the recording",
       {{2, 1, 2, 2}, true},
       4,
       4,
       "18 19 . .|34 35 . .|. . . .|. . . ."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> out(7, 0x55);  // a reused buffer holds old bytes
    blit_frame(frame.view(), c.rect, c.out_width, c.out_height, out);
    EXPECT_EQ(picture(out, c.out_width, c.out_height), c.expected);
  }
}

TEST(FrameBlitTest, RowsPastTheReadableBytesStayBlackEvenInAReusedBuffer) {
  Fixture frame(4, 4, 0);
  frame.bytes.resize(frame.pitch * 3 - 1);  // the last two rows cannot be read whole
  std::vector<std::uint8_t> out(4 * 4 * 4, 0x55);
  blit_frame(frame.view(), {{0, 0, 4, 4}, true}, 4, 4, out);
  EXPECT_EQ(picture(out, 4, 4), "0 1 2 3|16 17 18 19|. . . .|. . . .");
  std::vector<std::uint8_t> black(3, 0x55);
  paint_black({4, 2}, black);
  EXPECT_EQ(picture(black, 4, 2), ". . . .|. . . .");
}

// B, G, R of a pixel at (x, y).
using Colour = std::array<std::uint8_t, 3>;
using Painter = std::function<Colour(std::uint32_t x, std::uint32_t y)>;

Painter solid(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  return [=](std::uint32_t, std::uint32_t) { return Colour{b, g, r}; };
}

std::uint8_t level(std::uint32_t v) { return static_cast<std::uint8_t>(std::min(v, 255u)); }

// FFmpeg's conversion (the one x11grab's frames get on their way into libx264) of a packed BGRA
// picture to yuv420p.
std::vector<std::uint8_t> ffmpeg_yuv420p(const std::vector<std::uint8_t>& bgra, std::uint32_t w,
                                         std::uint32_t h, const std::filesystem::path& folder) {
  const auto in = folder / "in.bgra", out = folder / "out.yuv";
  std::ofstream(in, std::ios::binary)
      .write(reinterpret_cast<const char*>(bgra.data()), static_cast<std::streamsize>(bgra.size()));
  auto command = testing::ffmpeg_on_path();
  if (!command) {
    ADD_FAILURE() << command.error();
    return {};
  }
  for (std::string arg : std::vector<std::string>{
           "-v", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
           std::to_string(w) + "x" + std::to_string(h), "-i", "file:" + in.string(), "-f",
           "rawvideo", "-pix_fmt", "yuv420p", "-y", "file:" + out.string()}) {
    command->arg(std::move(arg));
  }
  const auto finished =
      platform::process::run_to_end(*std::move(command), std::chrono::seconds(60));
  if (!finished || finished->status.code != 0) {
    ADD_FAILURE() << "ffmpeg: " << (finished ? finished->error_output : finished.error());
    return {};
  }
  std::ifstream file(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Our conversion straight from the captured frame gives FFmpeg's colours from the BGRA picture
// the recording used to hand it, within two levels: solid colours, gradients across and down
// (colour changing under every 2 × 2 block), an odd frame cut to even and a crop at odd
// coordinates (its chroma pairs start at an odd column and row of the frame), rows padded.
TEST(FrameBlitTest, GivesFfmpegsColours) {
  struct Case {
    const char* what;
    std::uint32_t width, height;
    std::optional<PixelRect> crop;
    Painter paint;
  };
  const auto across = [](std::uint32_t x, std::uint32_t) {
    return Colour{level(x * 4), level(255 - x * 3), level(128 + x)};
  };
  const auto down = [](std::uint32_t, std::uint32_t y) {
    return Colour{level(200 - y * 3), level(20 + y * 2), level(y * 4)};
  };
  const auto both = [](std::uint32_t x, std::uint32_t y) {
    return Colour{level(10 + x * 3 + y * 2), level(240 - x * 2 - y * 3), level(60 + x * 4)};
  };
  const std::vector<Case> cases{
      {"black", 16, 8, std::nullopt, solid(0, 0, 0)},
      {"white", 16, 8, std::nullopt, solid(255, 255, 255)},
      {"red", 16, 8, std::nullopt, solid(0, 0, 255)},
      {"green", 16, 8, std::nullopt, solid(0, 255, 0)},
      {"blue", 16, 8, std::nullopt, solid(255, 0, 0)},
      {"grey", 16, 8, std::nullopt, solid(128, 128, 128)},
      {"orange", 16, 8, std::nullopt, solid(40, 160, 220)},
      {"gradient across", 64, 16, std::nullopt, across},
      {"gradient down", 16, 64, std::nullopt, down},
      {"odd frame", 37, 21, std::nullopt, both},
      {"crop at odd coordinates", 40, 30, PixelRect{3, 5, 20, 10}, both},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t pitch = std::size_t{c.width} * 4 + 12;
    std::vector<std::uint8_t> frame(pitch * c.height, 0);
    for (std::uint32_t y = 0; y < c.height; ++y) {
      for (std::uint32_t x = 0; x < c.width; ++x) {
        const Colour bgr = c.paint(x, y);
        std::copy(bgr.begin(), bgr.end(),
                  frame.begin() + static_cast<std::ptrdiff_t>(y * pitch + x * 4));
        frame[y * pitch + x * 4 + 3] = 0xff;
      }
    }
    const OutputRect rect = output_rect(c.width, c.height, c.crop);
    const std::uint32_t w = rect.rect.width, h = rect.rect.height;
    std::vector<std::uint8_t> ours;
    blit_frame({frame, pitch, c.width, c.height}, rect, w, h, ours);
    // What the recording used to send: the rectangle's BGRA rows, packed.
    std::vector<std::uint8_t> packed;
    for (std::uint32_t y = 0; y < h; ++y) {
      const auto row =
          frame.begin() + static_cast<std::ptrdiff_t>((rect.rect.y + y) * pitch + rect.rect.x * 4);
      packed.insert(packed.end(), row, row + static_cast<std::ptrdiff_t>(w) * 4);
    }
    const auto theirs = ffmpeg_yuv420p(packed, w, h, folder.path());
    ASSERT_EQ(ours.size(), theirs.size());
    const platform::FrameLayout layout{w, h};
    int worst = 0;
    std::size_t worst_at = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      const int diff = std::abs(int{ours[i]} - int{theirs[i]});
      if (diff > worst) std::tie(worst, worst_at) = std::tuple(diff, i);
    }
    const char* plane = worst_at < layout.u_offset()   ? "Y"
                        : worst_at < layout.v_offset() ? "U"
                                                       : "V";
    EXPECT_LE(worst, 2) << "plane " << plane << " byte " << worst_at << ": ours "
                        << int{ours[worst_at]} << ", FFmpeg's " << int{theirs[worst_at]};
  }
}

}  // namespace
}  // namespace lumaquill::video::recorder
