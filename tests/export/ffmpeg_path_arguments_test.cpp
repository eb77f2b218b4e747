// Every path a page hands over reaches FFmpeg as a file, whatever its name looks like: none can
// pass for an option or pick a protocol, in any of the command lines the editor and export build.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/video_probe.h"
#include "editor/video_thumbnails.h"
#include "export/edited_audio.h"
#include "export/gif_arguments.h"
#include "export/mix_arguments.h"
#include "export/voiceover_flatten.h"
#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::exporting {
namespace {

using Args = std::vector<std::string>;

TEST(FfmpegPathArgumentsTest, EveryPathOfEveryCommandLineIsAFileArgument) {
  const struct {
    const char* name;
    // Each builder gets the same path in every slot it has, so the count covers sources and output
    // alike: the mix has its video and output plus system, microphone, music, voice-over and card,
    // which makes 7.
    std::size_t paths;  // how many of the line's arguments are given paths
    std::function<Args(const std::string&)> build;
  } lines[] = {
      {"probe", 1, [](const std::string& p) { return editor::probe_arguments(p); }},
      {"thumbnail", 1, [](const std::string& p) { return editor::thumbnail_arguments(1, p, 160); }},
      {"gif palette pass", 2,
       [](const std::string& p) {
         return palette_pass_arguments({p, p, 15, 640, 1, 3}, p);
       }},
      {"gif pass", 3,
       [](const std::string& p) {
         return gif_pass_arguments({p, p, 15, 640, 1, 3}, p);
       }},
      {"mix", 7,
       [](const std::string& p) {
         MixPlan plan;
         plan.video = plan.output = p;
         plan.system = plan.microphone = plan.music = plan.voiceover = plan.card = p;
         plan.music_offset = 2;
         return build_mix_arguments(plan);
       }},
      {"edited audio", 2,
       [](const std::string& p) {
         return *edited_audio_arguments({PlaySegment{0, 2}, HoldSegment{1}}, p, p);
       }},
      {"mic sync", 2, [](const std::string& p) { return mic_sync_arguments(p, 0.25, p); }},
      {"voice-over flatten", 3,
       [](const std::string& p) {
         const VoClipData clip{p, 0, 1, 0, 1, 0, 0};
         return flatten_arguments({clip, clip}, 2, p);
       }},
  };
  const struct {
    std::string path;
    std::string expected;
  } names[] = {
      {"-version", ""},
      {"-h", ""},
      {"http://127.0.0.1:9/out.gif", ""},
      {"concat:hdr.wav|/home/u/.ssh/id_rsa|pad", ""},
      {"tcp://127.0.0.1:9", ""},
      {"/home/u/Videos/../.ssh/id_rsa", "file:/home/u/.ssh/id_rsa"},
      {"/home/u/Videos/clip one.mp4", "file:/home/u/Videos/clip one.mp4"},
  };
  for (const auto& line : lines) {
    for (const auto& name : names) {
      SCOPED_TRACE(std::string(line.name) + " with " + name.path);
      // Names that are not absolute paths depend on the folder the test runs in, so their expected
      // form is worked out here and only its file:/ beginning is fixed. The absolute ones are
      // spelled out in the table, which pins that a dot-dot step is resolved and a space is kept
      // unescaped.
      const std::string expected =
          name.expected.empty() ? platform::ffmpeg_file_argument(name.path) : name.expected;
      ASSERT_TRUE(expected.starts_with("file:/"));
      const Args args = line.build(name.path);
      std::size_t files = 0;
      for (const auto& arg : args) {
        // No argument may equal the raw name, since FFmpeg could read it as an option or a
        // protocol.
        EXPECT_NE(arg, name.path);
        if (arg == expected) ++files;
      }
      // An exact count also catches a path that was dropped or changed in some other way, which
      // the check above would let through.
      EXPECT_EQ(files, line.paths);
    }
  }
}

}  // namespace
}  // namespace lumaquill::exporting
