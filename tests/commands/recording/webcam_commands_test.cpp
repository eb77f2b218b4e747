/*
 * Checks how a camera listing turns into the JSON answer, and which error text comes back when
 * there is none. A stub returns a fixed listing or error, and the synthetic cameras show the same
 * path with a real implementation of the interface.
 */
#include "commands/recording/webcam_commands.h"

#include <gtest/gtest.h>

#include "platform/camera/synthetic_camera.h"

namespace lumaquill::commands::recording {
namespace {

using platform::camera::CameraInfo;
using platform::camera::FormatRequest;

// Lists what it is given.
class ListedCameras final : public platform::camera::Cameras {
 public:
  explicit ListedCameras(std::vector<CameraInfo> listing) : listing_(std::move(listing)) {}
  explicit ListedCameras(Error error) : listing_(std::move(error)) {}
  Result<std::vector<CameraInfo>> list() override { return listing_; }
  // Listing must work without opening a camera, so opening just fails here.
  Result<std::unique_ptr<platform::camera::Camera>> open(std::uint32_t, FormatRequest) override {
    return Error{std::string("not here")};
  }

 private:
  Result<std::vector<CameraInfo>> listing_;
};

TEST(WebcamCommandsTest, TheCamerasInTheirOrderOrWhyNot) {
  ListedCameras two(std::vector<CameraInfo>{{"Front \"HD\"", 1}, {"Back", 0}});
  const auto answer = webcams_answer(&two);
  ASSERT_TRUE(answer.has_value());
  // The camera with index 1 stays first: the answer keeps the listing's order and does not sort by
  // index.
  EXPECT_EQ(*answer, nlohmann::json::parse(
                         R"([{"name":"Front \"HD\"","index":1},{"name":"Back","index":0}])"));

  ListedCameras none(std::vector<CameraInfo>{});
  EXPECT_EQ(webcams_answer(&none)->dump(), "[]");

  ListedCameras failing(Error{std::string("cannot read /dev")});
  EXPECT_EQ(webcams_answer(&failing).error(), "cannot read /dev");
  // A null pointer stands for having no camera support and is an error, unlike an empty listing,
  // which answers [].
  EXPECT_EQ(webcams_answer(nullptr).error(), "webcam capture is not available in this build");

  const auto synthetic = platform::camera::make_synthetic_cameras({});
  EXPECT_EQ(*webcams_answer(synthetic.get()),
            nlohmann::json::parse(R"([{"name":"Synthetic Camera","index":0}])"));
}

}  // namespace
}  // namespace lumaquill::commands::recording
