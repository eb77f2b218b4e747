// The capture commands on a private Xvfb with the real backend and the virtual monitor layout.
#include <gtest/gtest.h>

#include "commands/capture/capture_commands.h"
#include "platform/capture/x_test_env.h"
#include "platform/image/image_decoder.h"
#include "scoped_env.h"

namespace lumaquill::commands::capture {
namespace {

using nlohmann::json;
using platform::Image;
using testing::PrivateXServer;
using testing::ScopedEnv;
using testing::TestWindows;

// On an error the test is marked as failed but goes on with a null value; the steps that need a
// real result guard themselves with ASSERT.
json ok(const CommandResult& r) {
  if (!r) ADD_FAILURE() << "error: " << r.error();
  return r ? *r : json();
}

Image decoded(const json& bytes) {
  // Throws when the value is not binary, so a failed capture ends the test here instead of being
  // compared as an empty picture.
  const auto& raw = bytes.get_binary();
  auto image = platform::decode_image(std::vector<std::uint8_t>(raw.begin(), raw.end()));
  if (!image) ADD_FAILURE() << image.error();
  return image.has_value() ? (*image) : Image{};
}

// Whether every pixel of `image` has this colour.
bool all_of_colour(const Image& image, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Four bytes make a pixel; the fourth, alpha, is left out of the comparison.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    if (image.rgba[i] != r || image.rgba[i + 1] != g || image.rgba[i + 2] != b) return false;
  }
  // A picture that failed to decode has no pixels and would pass the loop, so it is refused here.
  return !image.rgba.empty();
}

TEST(CaptureCommandsX11Test, TwoMonitorsSideBySide) {
  // Comes before the windows and the monitor layer in each test. Locals are destroyed in reverse
  // order, so the server outlives what was built while it was running.
  PrivateXServer server("800x600x24");
  TestWindows windows;
  // The primary is the right one: an X screen has no negative coordinates, so "left of the
  // primary" means a smaller x.
  auto monitors = platform::make_virtual_monitor_layer(
      platform::parse_virtual_layout("LEFT:400x600+0+0,RIGHT:400x600+400+0*"));
  // The two windows fill the two halves of the 800-pixel screen exactly. A capture shifted by one
  // column would take in the other window's colour and fail the check of every pixel.
  windows.create({{"name", "l"},
                  {"x", 0},
                  {"y", 0},
                  {"w", 400},
                  {"h", 600},
                  {"color", {255, 0, 0}},
                  {"title", "left"}});
  windows.create({{"name", "r"},
                  {"x", 400},
                  {"y", 0},
                  {"w", 400},
                  {"h", 600},
                  {"color", {0, 0, 255}},
                  {"title", "right"}});
  // These are the real factories, called when a command needs them. No test here runs text
  // recognition, so the second is there just to complete the services.
  CaptureServices services{&platform::make_x11_capture_layer, &platform::make_ocr_engine_for_user};

  const json list = ok(get_monitors(*monitors));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["x"], 0);
  EXPECT_EQ(list[1]["x"], 400);
  // The star in the layout marks RIGHT as primary although it is listed second.
  EXPECT_EQ(list[1]["is_primary"], true);

  const Image primary = decoded(ok(capture_fullscreen(services, *monitors, std::nullopt)));
  EXPECT_EQ(primary.width, 400u);
  EXPECT_EQ(primary.height, 600u);
  EXPECT_TRUE(all_of_colour(primary, 0, 0, 255)) << "the primary monitor, whatever the order";
  // The id goes from the JSON list back into the command, the way a caller would use it.
  const Image left =
      decoded(ok(capture_fullscreen(services, *monitors, list[0]["id"].get<std::uint32_t>())));
  EXPECT_TRUE(all_of_colour(left, 255, 0, 0));

  const json previews = ok(get_monitor_previews(services, *monitors));
  ASSERT_EQ(previews.size(), 2u);
  for (const auto& m : list) {
    const Image preview = decoded(previews.at(std::to_string(m["id"].get<std::uint32_t>())));
    EXPECT_EQ(preview.width, 300u);
    EXPECT_EQ(preview.height, 450u);  // floor(300 × 600 / 400)
  }
}

TEST(CaptureCommandsX11Test, WindowListCaptureAndThumbnails) {
  PrivateXServer server("1024x768x24");
  TestWindows windows;
  CaptureServices services{&platform::make_x11_capture_layer, &platform::make_ocr_engine_for_user};
  // Small covers x 5 to 205 and y 5 to 105, and Big starts at 100,50, so the two overlap.
  // Capturing by window must still give Big its full 640 × 400.
  const auto small = windows.create({{"name", "small"},
                                     {"x", 5},
                                     {"y", 5},
                                     {"w", 200},
                                     {"h", 100},
                                     {"pattern", "gradient"},
                                     {"title", "Small"},
                                     {"class", {"small", "SmallApp"}}});
  // Has no class, so the list must fall back to "Unknown App".
  const auto big = windows.create({{"name", "big"},
                                   {"x", 100},
                                   {"y", 50},
                                   {"w", 640},
                                   {"h", 400},
                                   {"pattern", "checker"},
                                   {"color", {10, 200, 10}},
                                   {"title", "Big"}});
  const auto mini = windows.create({{"name", "mini"}, {"w", 50}, {"h", 50}, {"title", "Mini"}});
  windows.create({{"name", "blank"}, {"w", 50}, {"h", 50}, {"title", "   "}});
  // Must come before the list is taken, or Mini would appear in it. The untitled window is left
  // out for its blank title instead.
  windows.act("iconify", "mini");

  // Big was created after Small and is expected first, so the comparison fixes the order as well
  // as the contents.
  const json listed = ok(get_open_windows(services));
  EXPECT_EQ(listed,
            (json{{{"id", std::to_string(big)}, {"title", "Big"}, {"app_name", "Unknown App"}},
                  {{"id", std::to_string(small)}, {"title", "Small"}, {"app_name", "SmallApp"}}}));
  EXPECT_EQ(ok(get_open_windows(services)), listed) << "ids stay while the windows exist";

  // Minimised: found by its id, but there is nothing to capture.
  const auto minimised = capture_window(services, std::to_string(mini));
  // Stops here on success, since error() below is meaningful only for a failure.
  ASSERT_TRUE(!minimised);
  EXPECT_NE(minimised.error().find("minimised"), std::string::npos);

  const Image picture = decoded(ok(capture_window(services, std::to_string(big))));
  EXPECT_EQ(picture.width, 640u);
  EXPECT_EQ(picture.height, 400u);

  // The minimised window and the id "1" are skipped without failing the call. Small is enlarged to
  // 300 × 150, and Big gives 300 × 400 / 640 = 187.5, cut to 187.
  const json thumbs = ok(get_window_thumbnails(
      services, {std::to_string(small), std::to_string(big), std::to_string(mini), "1"}));
  ASSERT_EQ(thumbs.size(), 2u);
  EXPECT_EQ(decoded(thumbs.at(std::to_string(small))).height, 150u);
  EXPECT_EQ(decoded(thumbs.at(std::to_string(big))).height, 187u);

  // A window list remembered from the calls above would still contain Small; the command has to
  // look again.
  windows.act("destroy", "small");
  EXPECT_EQ((capture_window(services, std::to_string(small))).error(), "Window not found");
}

TEST(CaptureCommandsX11Test, TitlesAreDecodedByTheTypeTheyWereSetWith) {
  PrivateXServer server("640x480x24");
  TestWindows windows;
  CaptureServices services{&platform::make_x11_capture_layer, &platform::make_ocr_engine_for_user};
  const struct {
    const char* name;
    // Each entry is a property, the type it is stored with and its text. The cases show that
    // _NET_WM_NAME wins over WM_NAME when both have text, and that an empty one gives way to it.
    json titles;
    const char* listed;
  } cases[] = {
      // xterm sets only WM_NAME, as compound text when the title is not all Latin-1.
      {"xterm", {{"WM_NAME", "COMPOUND_TEXT", "Grüße → 東京 ✓ Ελλάδα"}}, "Grüße → 東京 ✓ Ελλάδα"},
      {"latin-1 net name", {{"_NET_WM_NAME", "STRING", "Café crème"}}, "Café crème"},
      {"empty net name",
       {{"_NET_WM_NAME", "UTF8_STRING", ""}, {"WM_NAME", "STRING", "Ångström"}},
       "Ångström"},
      {"both", {{"_NET_WM_NAME", "UTF8_STRING", "Новый"}, {"WM_NAME", "STRING", "old"}}, "Новый"},
  };
  json expected = json::array();
  for (const auto& c : cases) {
    // The windows stay open, so the single listing after the loop has to show the four titles
    // together.
    const auto id = windows.create({{"name", c.name}, {"w", 40}, {"h", 30}, {"titles", c.titles}});
    // Inserted at the front because the newest window is listed first.
    expected.insert(
        expected.begin(),
        json{{"id", std::to_string(id)}, {"title", c.listed}, {"app_name", "Unknown App"}});
  }
  EXPECT_EQ(ok(get_open_windows(services)), expected);
}

TEST(CaptureCommandsX11Test, A4kMonitorGivesA4kPng) {
  PrivateXServer server("3840x2160x24");
  auto monitors = platform::make_x11_monitor_layer();
  CaptureServices services{&platform::make_x11_capture_layer, &platform::make_ocr_engine_for_user};
  const json png = ok(capture_fullscreen(services, *monitors, std::nullopt));
  const auto& bytes = png.get_binary();
  // Makes sure that the reads below, which reach byte 23, stay inside the data.
  ASSERT_GT(bytes.size(), 24u);
  // Reads the size straight from the PNG header, which avoids decoding a large picture. The width
  // is at 16, after 8 bytes of signature, 4 of length and 4 of chunk type, and the height follows
  // at 20. Bytes are widened before the shift: 3840 is stored as 0, 0, 15, 0, and 15 << 8 gives it
  // back.
  auto be32 = [&](std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
  };
  EXPECT_EQ(be32(16), 3840u);
  EXPECT_EQ(be32(20), 2160u);
}

}  // namespace
}  // namespace lumaquill::commands::capture
