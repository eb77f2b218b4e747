/*
 * Joins short encoded parts with the join_export_parts command and compares the result with the
 * parts frame by frame. Parts are encoded by the real FFmpeg and then written into files that
 * create_export_video made, because the join refuses files that were not created that way. Decoded
 * frame hashes show that the pictures and their order are unchanged, and the frame times show that
 * the seams have no gap. The refusal cases share one folder and check that its files keep their
 * bytes. The last test covers the short stream description used in the mismatch message.
 */
#include "commands/export/part_join_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands/export/audio_mix_commands.h"
#include "editor/editor_test_support.h"
#include "export/part_join.h"
#include "temp_folder.h"

namespace lumaquill::commands::exporting {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::EditorTestContext;
using testing::run_tool;
using testing::TempFolder;

const std::string kFfmpeg = "/usr/bin/ffmpeg";

// One second of a moving picture from `start` s on, starting at a key frame, as the page's
// workers write a part: fragmented MP4 (H.264) or WebM (VP9).
void make_part(const fs::path& path, int start, const std::string& size = "320x240") {
  // The source picture lasts 4 s, so a start of 0 to 3 still leaves the full second to cut. At 30
  // fps each part then has 30 frames.
  const std::string picture = "testsrc2=size=" + size + ":rate=30:duration=4";
  // -ss comes after the input, so FFmpeg generates the picture from 0 and drops what lies before
  // the start. Parts with different starts thus show consecutive seconds of the same moving
  // picture.
  std::vector<std::string> args{
      kFfmpeg, "-hide_banner", "-loglevel",           "error", "-y", "-f", "lavfi", "-i",
      picture, "-ss",          std::to_string(start), "-t",    "1"};
  // The file name's extension alone chooses codec and container, here and in FFmpeg itself.
  if (path.extension() == ".webm") {
    args.insert(args.end(), {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8",
                             "-b:v", "300k", "-g", "30"});
  } else {
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g",
                             "30", "-movflags", "frag_keyframe+empty_moov"});
  }
  args.push_back(path.string());
  run_tool(std::move(args));
}

// Each decoded frame's hash and time (s), in order.
struct Frames {
  std::vector<std::string> hashes;
  std::vector<double> times;
};

// Decodes the video stream and reads FFmpeg's framemd5 listing, which has header lines starting
// with # and then one comma-separated row per frame.
Frames frames_of(const fs::path& path) {
  const std::string text =
      run_tool({kFfmpeg, "-v", "error", "-i", path.string(), "-map", "0:v", "-f", "framemd5", "-"});
  Frames frames;
  double tick = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The time base stands in the header, before the first frame row. For "#tb 0: 1/15360" the
    // text from position 7 to the slash is 1 and the rest is 15360, so a tick is 1/15360 s.
    if (line.starts_with("#tb 0: ")) {
      const auto slash = line.find('/');
      tick = std::stod(line.substr(7, slash - 7)) / std::stod(line.substr(slash + 1));
    }
    if (line.empty() || line[0] == '#') continue;
    // stream, dts, pts, duration, size, hash; the pts in the time base's ticks.
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ',');) fields.push_back(field);
    // The columns are padded with spaces, so the hash is cut from its first character that is not
    // a space.
    frames.hashes.push_back(fields.back().substr(fields.back().find_first_not_of(' ')));
    // With a tick of 1/15360 s, a pts of 512 becomes 512 / 15360 = 1/30 s.
    frames.times.push_back(std::stod(fields[2]) * tick);
  }
  return frames;
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder and a command context shared by all calls of one test, so that a file made by one
// command can be joined or discarded by a later one.
struct JoinCommands {
  TempFolder folder{"lq-join"};
  EditorTestContext context;

  testing::Reply call(const std::string& command, json args) {
    // Creating and discarding a video come from the audio mix commands, joining from the part join
    // commands, so both tables are put together for the lookup.
    auto rows = audio_mix_commands();
    for (auto& row : part_join_commands()) rows.push_back(row);
    return call_command(rows, context, command, std::move(args));
  }
  // Made the way the page makes a part: through create_export_video, then written into.
  fs::path part(const std::string& name, int start, const std::string& size = "320x240") {
    const fs::path path = folder.path() / name;
    const auto made = call("create_export_video", {{"path", path.string()}});
    EXPECT_TRUE(made.ok) << made.value;
    // Encoded under another name first, since FFmpeg is to write a file of its own and not touch
    // the created one. The copy is then written into the created file and the encoded one removed,
    // so no extra file disturbs the folder.
    const fs::path encoded = folder.path() / ("encoded_" + name);
    make_part(encoded, start, size);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents(encoded);
    fs::remove(encoded);
    return path;
  }
  // The parts are sent in the order given, which is the order expected in the joined video.
  testing::Reply join(const std::vector<fs::path>& parts, const fs::path& output) {
    json names = json::array();
    for (const auto& part : parts) names.push_back(part.string());
    return call("join_export_parts", {{"parts", names}, {"outputPath", output.string()}});
  }
};

TEST(JoinExportPartsTest, CopiesThePartsFramesInTheirOrderAndRemovesTheParts) {
  for (const std::string extension : {".mp4", ".webm"}) {
    SCOPED_TRACE(extension);
    JoinCommands commands;
    std::vector<fs::path> parts;
    Frames expected;
    for (int i = 0; i < 3; ++i) {
      // Part i starts at second i, so the three parts are seconds 0, 1 and 2 of one picture, and
      // swapped parts would give a different list of hashes.
      parts.push_back(commands.part("clip_temp_video_k1p" + std::to_string(i) + extension, i));
      const Frames part = frames_of(parts.back());
      ASSERT_EQ(part.hashes.size(), 30u);
      expected.hashes.insert(expected.hashes.end(), part.hashes.begin(), part.hashes.end());
    }
    const fs::path joined = commands.folder.path() / ("clip_temp_video_k1" + extension);
    const auto reply = commands.join(parts, joined);
    ASSERT_TRUE(reply.ok) << reply.value;

    const Frames got = frames_of(joined);
    EXPECT_EQ(got.hashes, expected.hashes);
    // One frame every 1/30 s across the joins, none twice or missing.
    ASSERT_EQ(got.times.size(), 90u);
    // A missing frame would show as a step of about 0.067 s and a doubled one as 0. The tolerance
    // of 0.001 s leaves room for WebM times in whole milliseconds, where steps are 0.033 or 0.034
    // s.
    for (std::size_t i = 1; i < got.times.size(); ++i) {
      EXPECT_NEAR(got.times[i] - got.times[i - 1], 1.0 / 30, 0.001) << "frame " << i;
    }
    for (const auto& part : parts) EXPECT_FALSE(fs::exists(part)) << part;
    // The joined video is the export's own now: the page may discard it.
    EXPECT_TRUE(commands.call("discard_export_video", {{"path", joined.string()}}).ok);
    EXPECT_FALSE(fs::exists(joined));
  }
}

TEST(JoinExportPartsTest, RefusesAMissingForeignOrMismatchedPartAndRemovesNothing) {
  JoinCommands commands;
  const fs::path& folder = commands.folder.path();
  const fs::path first = commands.part("clip_temp_video_k1p0.mp4", 0);
  const fs::path second = commands.part("clip_temp_video_k1p1.mp4", 1);
  // Differs from the first two parts only in start and picture size, so the size is what the
  // mismatch message has to show.
  const fs::path smaller = commands.part("clip_temp_video_k1p2.mp4", 2, "160x120");
  const fs::path missing = folder / "clip_temp_video_k1p3.mp4";
  // The name has the form of a temporary video, but the file was not made through
  // create_export_video. The name alone must not be enough to have it joined and removed.
  const fs::path users = testing::write_file(folder / "holiday_temp_video_2024.mp4", "holiday");
  const fs::path joined = folder / "clip_temp_video_k1.mp4";
  const fs::path users_output = testing::write_file(folder / "talk_temp_video_a1.mp4", "talk");
  // Each case names the exact error, including which file is at fault. Several put a valid part
  // before the bad one, so a join that removed parts as it went along would be noticed.
  const struct {
    const char* name;
    std::vector<fs::path> parts;
    fs::path output;
    std::string error;
  } cases[] = {
      {"none", {}, joined, "No parts to join"},
      {"missing",
       {first, missing, second},
       joined,
       "A part of the export is missing: " + missing.string()},
      {"not made here",
       {first, users},
       joined,
       users.string() + " was not made by this program for an export: it is left as it is"},
      {"mismatched",
       {first, second, smaller},
       joined,
       "A part of the export does not match the first: " + smaller.string() +
           " is h264 160x120 30 fps, the first h264 320x240 30 fps"},
      {"twice",
       {first, second, first},
       joined,
       "A part of the export is named twice: " + first.string()},
      {"not an export's name",
       {first},
       folder / "clip.mp4",
       "not a temporary video of an export: " + (folder / "clip.mp4").string()},
      {"output of the user's",
       {first, second},
       users_output,
       users_output.string() + " was not made by this program for an export: it is left as it is"},
      {"output over a part",
       {first, second},
       second,
       "The joined video would take the place of its part " + second.string()},
  };
  // The bytes of the five files that exist are kept here and compared after every case. The folder
  // is shared, so damage done by one refusal shows in that case. The count of 5 at the end is
  // these same files.
  std::map<fs::path, std::string> before;
  for (const auto& file : {first, second, smaller, users, users_output}) {
    before[file] = contents(file);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto reply = commands.join(c.parts, c.output);
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.value.get<std::string>(), c.error);
    EXPECT_FALSE(fs::exists(joined));
    for (const auto& [file, bytes] : before) EXPECT_EQ(contents(file), bytes) << file;
  }
  // Nothing beside them either: no list, no partial output.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 5);
}

TEST(JoinExportPartsTest, DescribesAPartsVideoStreamInWords) {
  // Codec, picture size and frame rate are taken from FFmpeg's stream line. The first line also
  // holds the tag 0x31637661, which looks like a width and height around an x but must not be
  // taken for the size. The frame rate keeps its decimals, and a line for an audio stream gives an
  // empty text.
  const struct {
    const char* text;
    const char* words;
  } cases[] = {
      {"  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p(tv, bt709), "
       "1920x1080 [SAR 1:1 DAR 16:9], 4071 kb/s, 30 fps, 30 tbr, 90k tbn (default)",
       "h264 1920x1080 30 fps"},
      {"  Stream #0:0: Video: vp9 (Profile 0), yuv420p(tv), 1280x720, SAR 1:1 DAR 16:9, 29.97 fps, "
       "29.97 tbr, 1k tbn (default)",
       "vp9 1280x720 29.97 fps"},
      {"  Stream #0:0: Audio: aac (LC), 48000 Hz, stereo", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lumaquill::exporting::video_stream_words(c.text), c.words) << c.text;
  }
}

}  // namespace
}  // namespace lumaquill::commands::exporting
