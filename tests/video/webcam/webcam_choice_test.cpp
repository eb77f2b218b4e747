/*
 * Checks how a webcam setting, either a number or a camera name, becomes a device index. The text
 * is tried as an index first, and the cameras are listed only if that fails, so a numeric setting
 * works without a listing.
 */
#include "video/webcam/webcam_choice.h"

#include <gtest/gtest.h>

namespace lumaquill::video::webcam {
namespace {

using platform::camera::CameraInfo;
using Cameras = std::vector<CameraInfo>;

TEST(WebcamChoiceTest, IndexParsing) {
  // One leading plus and leading zeros are accepted, then digits alone up to the largest 32-bit
  // value, 4294967295. One more is refused, not wrapped to 0.
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"2", 2},
      {"+2", 2},
      {"0", 0},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"-2", std::nullopt},
      {"++2", std::nullopt},
      {" 2", std::nullopt},
      {"2a", std::nullopt},
      {"Camera 2", std::nullopt}};
  for (const auto& [text, index] : cases) EXPECT_EQ(parse_camera_index(text), index) << text;
}

struct ResolveCase {
  const char* value;
  Result<Cameras> listing;
  std::optional<std::uint32_t> index;  // none where the start must fail
  // Whether the listing callback must have been called.
  bool lists;
};

TEST(WebcamChoiceTest, Resolution) {
  const Cameras cameras = {{"Front", 0}, {"-2", 1},   {"Camera 2", 2},
                           {"Twin", 3},  {"Twin", 4}, {"", 5}};
  // An index is not checked against the cameras, so 17 passes even with a broken listing. "-2" is
  // no index and is therefore looked up as a name, giving 1. Names match by exact case, and of two
  // equal names the first wins, here 3.
  const std::vector<ResolveCase> cases = {
      {"2", cameras, 2, false},
      {"+2", cameras, 2, false},
      {"17", Error{"no listing"}, 17, false},
      {"-2", cameras, 1, true},
      {"Camera 2", cameras, 2, true},
      {"", cameras, 5, true},
      {"Twin", cameras, 3, true},
      {"twin", cameras, std::nullopt, true},
      {"Nobody", cameras, std::nullopt, true},
      {"Front", Error{"listing broke"}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    bool listed = false;
    // The callback records its own call, which shows that the listing is fetched on demand.
    const auto got = resolve_webcam_index(c.value, [&] {
      listed = true;
      return c.listing;
    });
    EXPECT_EQ(listed, c.lists);
    if (c.index) {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, *c.index);
    } else {
      ASSERT_FALSE(got.has_value());
      // The error names the camera asked for.
      EXPECT_NE(got.error().find(std::string("\"") + c.value + "\""), std::string::npos)
          << got.error();
    }
  }
}

}  // namespace
}  // namespace lumaquill::video::webcam
