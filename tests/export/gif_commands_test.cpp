/*
 * Runs the export_video_as_gif command through a test context and checks the GIF, the progress
 * events and the files left on disk. The successful exports convert the shared test clip and
 * measure the result with ffprobe. The failing ones replace FFmpeg with a shell script that ends
 * badly in either of the two passes. The fixture points TMPDIR at a folder of its own, so a
 * palette left behind can be counted there, while the videos and GIFs live in a second folder. The
 * last test needs neither folder and checks only how a progress event is built.
 */
#include "commands/export/gif_commands.h"
#include "commands/export/audio_mix_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editor/editor_test_support.h"
#include "export/gif_export.h"
#include "scoped_env.h"
#include "scoped_locale.h"

namespace lumaquill::commands::exporting {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::EditorTestContext;
using testing::run_tool;
using testing::TempFolder;
using testing::test_media;

struct GifFacts {
  int width = 0, height = 0, frames = 0;
  double duration = 0;
};
// Measures a GIF by decoding it: -count_frames makes ffprobe read the whole stream, so the frame
// count comes from real frames and not from a header field.
GifFacts probe_gif(const fs::path& gif) {
  const json facts = json::parse(
      run_tool({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                "-show_entries", "stream=width,height,nb_read_frames:format=duration", "-of",
                "json", gif.string()}));
  const json& stream = facts["streams"][0];
  // ffprobe writes width and height as JSON numbers but nb_read_frames and duration as strings,
  // hence the two ways of reading them.
  return {stream["width"].get<int>(), stream["height"].get<int>(),
          std::stoi(stream["nb_read_frames"].get<std::string>()),
          std::stod(facts["format"]["duration"].get<std::string>())};
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The palettes left in `folder`.
int palettes_in(const fs::path& folder) {
  // The bool from starts_with adds 1 or 0 for each entry.
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    count += entry.path().filename().string().starts_with("lumaquill_palette_");
  }
  return count;
}

// Members are built in the order they are declared, and that order matters: the shared clip is
// fetched while TMPDIR still has its old value, and temp must exist before tmpdir reads its path.
class GifCommandsTest : public ::testing::Test {
 protected:
  const testing::TestMedia& media = test_media();  // made before the temporary folder moves
  TempFolder out{"lq-gif"};
  // The palette goes to the temporary folder: one of the test's own, to see it go.
  TempFolder temp{"lq-gif-tmp"};
  testing::ScopedEnv tmpdir{"TMPDIR", temp.path().string()};

  // Trims left out are sent as JSON null and not dropped from the arguments. Frame rate and width
  // are fixed at 15 and 640, which the frame counts and sizes expected below depend on.
  testing::Reply export_gif(EditorTestContext& context, const fs::path& video, const fs::path& gif,
                            json trim_start = nullptr, json trim_end = nullptr) {
    return call_command(gif_commands(), context, "export_video_as_gif",
                        {{"videoPath", video.string()},
                         {"outputPath", gif.string()},
                         {"fps", 15},
                         {"width", 640},
                         {"trimStart", trim_start},
                         {"trimEnd", trim_end}});
  }
};

TEST_F(GifCommandsTest, MakesTheGifInTwoPassesReportingProgressAndRemovesItsTemporaryVideo) {
  // The export's own temporary video, beside the output, made as the export makes it.
  const fs::path video = out.path() / "clip_temp_gif.mp4";
  EditorTestContext context;
  ASSERT_TRUE(
      call_command(audio_mix_commands(), context, "create_export_video", {{"path", video.string()}})
          .ok);
  // The clip is written into the file create_export_video has just made, by truncating it and not
  // by replacing it, so it is still the same file that the program created when the export comes
  // to remove it.
  std::ofstream(video, std::ios::binary | std::ios::trunc) << contents(media.clip);
  const fs::path gif = out.path() / "clip.gif";
  const auto reply = export_gif(context, video, gif);
  ASSERT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(reply.value, nullptr);

  const GifFacts facts = probe_gif(gif);
  // The width is the one asked for and the height follows from the clip's 16:9 shape: 640 * 9 / 16
  // = 360. At 15 fps, 150 frames are 10 s, so nothing was trimmed.
  EXPECT_EQ(facts.width, 640);
  EXPECT_EQ(facts.height, 360);
  EXPECT_EQ(facts.frames, 150);
  EXPECT_FALSE(fs::exists(video));
  EXPECT_EQ(palettes_in(temp.path()), 0);  // the palette went

  // The palette pass's share, the palette made at 50, then the GIF pass's, then done.
  const auto events = context.events();
  // Stops here if there are too few events, since back() and the loop below need a list that is
  // not empty.
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.back().second,
            (json{{"phase", "done"}, {"progress", 100.0}, {"message", "GIF export complete"}}));
  const json made{{"phase", "compositing"}, {"progress", 50.0}, {"message", "Generating GIF..."}};
  // Searches from the end, so that if the message occurs more than once the last one marks the
  // border between the passes.
  const auto last_made = std::find_if(events.rbegin(), events.rend(),
                                      [&](const auto& event) { return event.second == made; });
  ASSERT_NE(last_made, events.rend());
  // base() of a reverse iterator points one past the element found, so one step back gives the
  // forward iterator to it: for a match at index 4, base() is at index 5 and prev returns to 4.
  const auto palette = std::prev(last_made.base());
  double last = 0;
  // Leaves out the final event, which is the "done" one checked above and would break the phase
  // and the 99 limit.
  for (auto event = events.begin(); event + 1 != events.end(); ++event) {
    SCOPED_TRACE(event->second.dump());
    EXPECT_EQ(event->first, "export-progress");
    EXPECT_EQ(event->second["phase"], "compositing");
    const double progress = event->second["progress"].get<double>();
    // Progress may repeat but must not fall, also across the border between the passes. Up to and
    // including the palette event the limit is 50, after it 99, so that 100 is kept for "done".
    EXPECT_GE(progress, last);
    EXPECT_LE(progress, event <= palette ? 50 : 99);
    if (event > palette) {
      EXPECT_TRUE(event->second["message"].get<std::string>().starts_with("Encoding GIF: "));
    }
    last = progress;
  }
}

// Only a temporary video this program made is the export's to remove: a file of the user's
// with the temporary video's name stays byte for byte, and so does one in a folder that merely
// holds "_temp_gif" in its name.
TEST_F(GifCommandsTest, AVideoOfTheUsersWithTheTemporaryNameStaysByteForByte) {
  const fs::path video = out.path() / "wedding_temp_gif.mp4";
  fs::copy_file(media.clip, video);
  EditorTestContext context;
  const auto reply = export_gif(context, video, out.path() / "wedding.gif", 0, 1);
  ASSERT_TRUE(reply.ok) << reply.value;
  EXPECT_TRUE(fs::exists(out.path() / "wedding.gif"));
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both videos' bytes on a failure.
  EXPECT_TRUE(contents(video) == contents(media.clip)) << "the user's video changed";
}

TEST_F(GifCommandsTest, AnInputThatIsNotTheTemporaryVideoSurvivesAndTrimsCut) {
  const fs::path folder = out.path() / "x_temp_gif_y";
  fs::create_directories(folder);
  const fs::path video = folder / "clip.mp4";
  fs::copy_file(media.clip, video);
  const fs::path gif = folder / "clip.gif";
  EditorTestContext context;
  // The trims are seconds in the source: 2 to 5 leaves 3 s, and 3 * 15 fps gives the 45 frames
  // expected below.
  const auto reply = export_gif(context, video, gif, 2, 5);
  ASSERT_TRUE(reply.ok) << reply.value;
  EXPECT_TRUE(fs::exists(video));
  const GifFacts facts = probe_gif(gif);
  // GIF stores frame delays in whole hundredths of a second, so the 1/15 s frames cannot add up
  // exactly. The tolerance is about one frame, 0.067 s.
  EXPECT_NEAR(facts.duration, 3.0, 0.07);
  EXPECT_EQ(facts.frames, 45);
}

// A failed pass is told with FFmpeg's last line that says something (not its banner, not
// "Conversion failed!"), or how it ended; one that waits for ever is stopped at the stall
// limit. Nothing of a failed export stays behind, and an earlier GIF is left whole.
TEST_F(GifCommandsTest, APassWithoutExitStatusZeroFailsWithItsTextAndLeavesNothing) {
  TempFolder fake{"lq-fake-ffmpeg"};
  // One byte is enough of a video, because the fake never reads its input. The file only has to
  // exist to get past the check for a missing one.
  const fs::path video = testing::write_file(out.path() / "in.mp4", "x");
  const fs::path gif = testing::write_file(out.path() / "out.gif", "earlier GIF");
  const fs::path log = out.path() / "runs.log";
  const testing::ScopedEnv test_run("LQ_TEST_CONTROL", "/nonexistent/control");
  // The 300 ms set here are the "0.3 s" in the expected stall messages.
  const testing::ScopedEnv stall("LQ_TEST_FFMPEG_STALL_MS", "300");
  // The fake writes into its last argument, the pass's output, as FFmpeg does before it fails.
  const std::string write_output = "for last; do :; done; echo partial > \"${last#file:}\"\n";
  const std::string banner =
      "echo 'ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024' >&2\n"
      "echo '  built with gcc 12 (Debian 12.2.0-14)' >&2\n"
      "echo '  configuration: --prefix=/usr --enable-gpl' >&2\n";
  // Lets the palette pass succeed, told by palettegen among its arguments, so that the rest of the
  // script runs only in the GIF pass. Scripts that start with it therefore expect two runs, the
  // others one.
  const std::string palette_passes = "case \"$*\" in *palettegen*) exit 0;; esac\n";
  // In the first case "Conversion failed!" is passed over, and the line before it loses its "[in#0
  // @ 0x55d0c] " prefix, which leaves "Error opening input: Invalid data found". The scripts that
  // kill themselves print nothing, so the signal is told instead. "exec sleep" puts the sleep in
  // the shell's own process, so that stopping the pass leaves no child running.
  const struct {
    std::string script;
    std::string error;
    int runs;
  } cases[] = {
      {banner + "echo 'Input #0, mov,mp4, from in.mp4:' >&2\n"
                "echo '[in#0 @ 0x55d0c] Error opening input: Invalid data found' >&2\n"
                "echo 'Conversion failed!' >&2\nexit 1\n",
       "FFmpeg palette pass failed: Error opening input: Invalid data found", 1},
      {"kill -9 $$\n", "FFmpeg palette pass failed: FFmpeg ended with signal 9 (Killed)", 1},
      {"exec sleep 30\n",
       "FFmpeg palette pass failed: FFmpeg made no progress for 0.3 s and was stopped", 1},
      {palette_passes + write_output + "kill -TERM $$\n",
       "FFmpeg GIF pass failed: FFmpeg ended with signal 15 (Terminated)", 2},
      {palette_passes + write_output + banner + "echo 'No space left on device' >&2\nexit 3\n",
       "FFmpeg GIF pass failed: No space left on device", 2},
      {palette_passes + write_output + "exec sleep 30\n",
       "FFmpeg GIF pass failed: FFmpeg made no progress for 0.3 s and was stopped", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // The fake appends to the log, so runs of the previous case would otherwise be counted again.
    fs::remove(log);
    // Each start of the fake adds one line before anything else happens, so the number of lines in
    // the log is the number of passes started, even for those that are killed.
    testing::write_fake_ffmpeg(fake.path(), "echo run >> '" + log.string() + "'\n" + c.script);
    EditorTestContext context(fake.path());
    const auto started = std::chrono::steady_clock::now();
    const auto reply = export_gif(context, video, gif);
    // Well below the 30 s the stalled scripts sleep, so a pass that was waited for to its end
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, c.error);
    EXPECT_EQ(testing::run_tool({"/bin/sh", "-c", "wc -l < '" + log.string() + "'"}),
              std::to_string(c.runs) + "\n");
    EXPECT_TRUE(fs::exists(video));
    EXPECT_EQ(palettes_in(temp.path()), 0);
    EXPECT_EQ(contents(gif), "earlier GIF");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out.path())) {
      left.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared. The list must match exactly, which also catches a partial GIF under another name.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"in.mp4", "out.gif", "runs.log"}));
    // No "done" is announced for a failed export.
    for (const auto& [name, payload] : context.events()) EXPECT_NE(payload["phase"], "done");
  }
}

TEST_F(GifCommandsTest, AMissingInputOrFfmpegFailsBeforeAnyPass) {
  TempFolder empty{"lq-no-ffmpeg"};
  const fs::path video = testing::write_file(out.path() / "in.mp4", "x");
  {
    // PATH names an empty folder within this block only. The second half runs after the old value
    // is back, so its error is about the missing video and not about FFmpeg.
    const testing::ScopedEnv path("PATH", empty.path().string());
    EditorTestContext context;
    const auto reply = export_gif(context, video, out.path() / "out.gif");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.value,
              "FFmpeg not found: ffmpeg was found neither beside the program nor on PATH");
  }
  EditorTestContext context;
  const auto reply = export_gif(context, out.path() / "gone.mp4", out.path() / "out.gif");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "Video file not found: " + (out.path() / "gone.mp4").string());
  // Not even a first progress event may be sent before the input has been checked.
  EXPECT_TRUE(context.events().empty());
}

TEST(GifProgressTest, ProgressKeepsItsDecimalsUnderADecimalCommaLocale) {
  const testing::ScopedLocale german(testing::kDecimalCommaLocale);
  ASSERT_TRUE(german.ok()) << testing::kDecimalCommaLocale << " is not installed";
  const json progress = lumaquill::exporting::export_progress("compositing", 42.27f, "x");
  // The float 42.27f is really about 42.27000046, so simply widening it to double would not equal
  // 42.27. The value has to be brought back to its short decimal form, and that step must not
  // write or read a comma under this locale.
  EXPECT_EQ(progress["progress"], 42.27);
  EXPECT_EQ(progress.dump(), R"({"message":"x","phase":"compositing","progress":42.27})");
}

}  // namespace
}  // namespace lumaquill::commands::exporting
