/*
 * Loads platforms for different environments and overrides and checks which backends they end up
 * with. The outcome is read from the names, the override_error text and the backends themselves,
 * some of which are also called. Most tests hand the override to load_platform directly; one goes
 * through environment variables to show when these count. The audio, frame source, encoder and
 * camera tables share one rule: a malformed override leaves its backend at "none" with an error
 * that quotes it, and does not fall back to the usual one.
 */
#include "platform/platform_loader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scoped_env.h"

namespace lumaquill::platform {
namespace {

using testing::ScopedEnv;

TEST(PlatformLoaderTest, EachEnvironmentGetsItsBackends) {
  struct Case {
    const char* what;
    Environment environment;
    std::optional<std::string> virtual_monitors;
    BackendNames names;
  };
  // The names are listed by position, so a new field in BackendNames shifts these rows. Desktop
  // and Headless differ in the third name alone, and the virtual layout changes just the first.
  // The one "none" is the encoder, because no ProvidedBackends is handed in here.
  const std::vector<Case> cases{
      {"the program",
       Environment::Desktop,
       std::nullopt,
       {"x11-randr", "x11", "gtk", "tesseract", "pulseaudio", "x11", "none", "x11", "pulseaudio",
        "v4l2"}},
      {"a tool or test",
       Environment::Headless,
       std::nullopt,
       {"x11-randr", "x11", "refusing", "tesseract", "pulseaudio", "x11", "none", "x11",
        "pulseaudio", "v4l2"}},
      {"a test's monitor layout",
       Environment::Desktop,
       "A:800x600+0+0",
       {"virtual", "x11", "gtk", "tesseract", "pulseaudio", "x11", "none", "x11", "pulseaudio",
        "v4l2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto platform = load_platform(c.environment, {.virtual_monitors = c.virtual_monitors});
    EXPECT_EQ(platform->names, c.names);
    EXPECT_TRUE(platform->monitors && platform->clipboard && platform->make_capture &&
                platform->make_ocr && platform->make_audio_devices && platform->frame_sources);
  }
}

TEST(PlatformLoaderTest, TheVirtualLayoutIsTheOneAsked) {
  const auto platform =
      load_platform(Environment::Headless, {.virtual_monitors = "L:400x300+0+0,R:640x480+400+0*"});
  const MonitorList monitors = platform->monitors->monitors();
  // Points into monitors, which therefore has to stay alive; a failed listing becomes null, so
  // that the assertion below stops the test before anything is dereferenced.
  const auto* listed = (monitors ? &*monitors : nullptr);
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[1].name, "R");
  EXPECT_TRUE((*listed)[1].primary);
}

TEST(PlatformLoaderTest, AudioComesFromPulseAudioUnlessATestRunAsksForTones) {
  struct Case {
    std::optional<std::string> audio_capture;
    std::string_view name;
    std::optional<std::string> override_error;
  };
  const std::vector<Case> cases{
      {std::nullopt, "pulseaudio", std::nullopt},
      {"fake:gap=100-200", "fake", std::nullopt},
      {"fake:loud", "none", "bad option loud in fake:loud"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audio_capture.value_or("(none)"));
    const auto platform = load_platform(Environment::Headless, {.audio_capture = c.audio_capture});
    EXPECT_EQ(platform->names.audio_capture, c.name);
    EXPECT_EQ(platform->override_error, c.override_error);
    // Without a usable backend audio_captures is null, so callers have to check it, unlike
    // frame_sources, which is set even when its name is "none".
    EXPECT_EQ(platform->audio_captures != nullptr, c.name != "none");
    // Just the fake source is started; the pulseaudio row is checked by name and pointer alone.
    if (c.name == "fake") {
      EXPECT_TRUE(platform->audio_captures->start({}));
    }
  }
}

TEST(PlatformLoaderTest, RecordingsCaptureTheScreenUnlessATestRunAsksForTheSyntheticPicture) {
  struct Case {
    std::optional<std::string> frame_source;
    std::string_view name;
    std::optional<std::string> override_error;
  };
  const std::vector<Case> cases{
      {std::nullopt, "x11", std::nullopt},
      {"synthetic:64x48", "synthetic", std::nullopt},
      {"synthetic:1x1", "none", "bad size in synthetic:1x1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame_source.value_or("(none)"));
    const auto platform = load_platform(Environment::Headless, {.frame_source = c.frame_source});
    EXPECT_EQ(platform->names.frame_sources, c.name);
    EXPECT_EQ(platform->override_error, c.override_error);
    ASSERT_TRUE(platform->frame_sources);
    if (c.name == "none") {
      // The null backend refuses every target with why.
      const auto target = platform->frame_sources->resolve("screen", std::nullopt);
      ASSERT_FALSE(target);
      EXPECT_EQ(target.error(), "Screen recording is not available in this build");
    }
  }
}

// The encoder is always set: the program's FFmpeg handed in from above, the counting one a test
// run asks for, else a null one whose every start is refused with why.
TEST(PlatformLoaderTest, RecordingsAreEncodedByFfmpegUnlessATestRunCountsFrames) {
  struct Case {
    const char* what;
    std::optional<std::string> encoder;
    bool ffmpeg_given;
    std::string_view name;
    std::optional<std::string> override_error;
    int ffmpeg_made;
  };
  const std::vector<Case> cases{
      {"the program", std::nullopt, true, "ffmpeg", std::nullopt, 1},
      {"a tool without FFmpeg", std::nullopt, false, "none", std::nullopt, 0},
      {"a test counting frames", "counting:fail-after=3", true, "counting", std::nullopt, 0},
      {"a bad override", "counting:slow", true, "none", "bad option slow in counting:slow", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared inside the loop so that each row counts from zero, and ahead of provided and
    // platform because the factory below holds a reference to it.
    int ffmpeg_made = 0;
    ProvidedBackends provided;
    if (c.ffmpeg_given) {
      // Takes the place of the FFmpeg factory and counts its calls. What it returns is a counting
      // encoder, yet the platform's name for it is still "ffmpeg": the name follows the slot the
      // factory was given in. The count shows that an override, even a bad one, keeps the given
      // factory from being called.
      provided.ffmpeg_encoder = [&ffmpeg_made]() -> Result<std::unique_ptr<EncoderSink>> {
        ++ffmpeg_made;
        return make_counting_encoder({})();
      };
    }
    const auto platform = load_platform(Environment::Headless, {.encoder = c.encoder}, provided);
    EXPECT_EQ(platform->names.encoder, c.name);
    EXPECT_EQ(platform->override_error, c.override_error);
    ASSERT_TRUE(platform->make_encoder);
    const auto made = platform->make_encoder();
    EXPECT_EQ(ffmpeg_made, c.ffmpeg_made);
    if (c.name == "none") {
      ASSERT_FALSE(made);
      EXPECT_EQ(made.error(), "Screen recording is not available in this build");
    } else {
      ASSERT_TRUE(made) << made.error();
      EXPECT_TRUE(*made);
    }
  }
}

// Recording targets are read against the same monitors as everything else.
TEST(PlatformLoaderTest, TheScreenSourceResolvesMonitorsOfTheVirtualLayout) {
  const auto platform =
      load_platform(Environment::Headless, {.virtual_monitors = "L:400x300+0+0,R:640x480+400+0*"});
  ASSERT_EQ(platform->names.frame_sources, "x11");
  // "0" picks the first monitor of the layout, although R is the primary one; with no monitor
  // given, the primary is taken. R's rectangle starts at x = 400, where L's 400 pixels end.
  const auto target = platform->frame_sources->resolve("screen", "0");
  ASSERT_TRUE(target.has_value()) << target.error();
  EXPECT_EQ(target->rect, (Rect{0, 0, 400, 300}));
  const auto primary = platform->frame_sources->resolve("screen", std::nullopt);
  ASSERT_TRUE(primary.has_value()) << primary.error();
  EXPECT_EQ(primary->rect, (Rect{400, 0, 640, 480}));
}

// A stray variable in a user's session changes nothing: the override counts in test runs only.
TEST(PlatformLoaderTest, TheOverrideCountsOnlyInTestRuns) {
  ScopedEnv layout("LQ_VIRTUAL_MONITORS", "A:800x600+0+0");
  {
    // The block ends this guard before the next one for the same variable is made, so their
    // lifetimes do not overlap. The layout variable stays set throughout, which leaves
    // LQ_TEST_CONTROL as the sole difference between the two halves.
    ScopedEnv control("LQ_TEST_CONTROL", std::nullopt);
    EXPECT_EQ(platform_override_from_environment().virtual_monitors, std::nullopt);
    EXPECT_EQ(load_platform(Environment::Desktop)->names.monitors, "x11-randr");
  }
  ScopedEnv control("LQ_TEST_CONTROL", "/tmp/lq-test-control.sock");
  EXPECT_EQ(platform_override_from_environment().virtual_monitors, "A:800x600+0+0");
  // Called without an override, load_platform reads the one from the environment itself.
  EXPECT_EQ(load_platform(Environment::Desktop)->names.monitors, "virtual");
}

TEST(PlatformLoaderTest, ATestRunMayAskForTheSyntheticCamera) {
  struct Case {
    std::optional<std::string> camera;
    std::string_view name;
    std::optional<std::string> override_error;
  };
  // A mode needs its rate: "YUYV-640x480@30" is accepted, the same without "@30" is refused. An
  // unknown kind such as "usb" gets an error of its own wording.
  const std::vector<Case> cases{
      {std::nullopt, "v4l2", std::nullopt},
      {"synthetic:modes=YUYV-640x480@30", "synthetic", std::nullopt},
      {"synthetic:modes=YUYV-640x480", "none", "bad mode in synthetic:modes=YUYV-640x480"},
      {"usb", "none", "unknown camera usb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.camera.value_or("(none)"));
    const auto platform = load_platform(Environment::Headless, {.camera = c.camera});
    EXPECT_EQ(platform->names.cameras, c.name);
    EXPECT_EQ(platform->override_error, c.override_error);
    EXPECT_EQ(platform->cameras != nullptr, c.name != "none");
    // Null for the two refused rows. For the others, v4l2 included, listing has to succeed, but
    // the number of cameras found is not checked.
    if (platform->cameras) {
      EXPECT_TRUE(platform->cameras->list().has_value());
    }
  }
}

}  // namespace
}  // namespace lumaquill::platform
