#include "video/plain_mp4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "temp_folder.h"
#include "video/recorder/ffmpeg_on_path.h"

namespace lumaquill::video {
namespace {

namespace fs = std::filesystem;
namespace process = platform::process;
using testing::TempFolder;

using testing::ffmpeg_on_path;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The media times where the file's edit lists begin their tracks, in file order.
std::vector<std::uint32_t> edit_starts(const std::string& bytes) {
  std::vector<std::uint32_t> out;
  for (auto at = bytes.find("elst"); at != std::string::npos; at = bytes.find("elst", at + 4)) {
    // "elst", version 0 and flags, entry count, segment duration, media time.
    if (at + 20 > bytes.size()) break;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + 16 + i]);
    out.push_back(v);
  }
  return out;
}

// A fragmented MP4 as a recording writes it: H.264 and, at `rate`, FFmpeg's AAC.
fs::path fragmented(const fs::path& folder, std::optional<int> rate) {
  const fs::path out = folder / "recording.mp4";
  auto make = *ffmpeg_on_path();
  for (const char* a : {"-v", "error", "-f", "lavfi", "-i", "testsrc=s=64x32:r=30:d=2"}) {
    make.arg(a);
  }
  if (rate) {
    make.arg("-f").arg("lavfi").arg("-i").arg("sine=d=2:sample_rate=" + std::to_string(*rate));
    make.arg("-c:a").arg("aac").arg("-ac").arg("2");
  }
  for (const char* a : {"-c:v", "libx264", "-preset", "ultrafast", "-g", "60", "-movflags",
                        "+frag_keyframe+empty_moov+default_base_moof"}) {
    make.arg(a);
  }
  make.arg(out.string());
  const auto made = process::run_to_end(std::move(make), std::chrono::seconds(30));
  EXPECT_TRUE(made && made->status.code == 0);
  return out;
}

// FFmpeg's AAC begins with 1024 samples of its own; the plain copy's edit list skips them, so
// that the sound is where the WAV has it (they were played, 21 ms late at 48 kHz).
TEST(PlainMp4Test, TheCopySkipsTheEncodersPriming) {
  for (const int rate : {48000, 44100}) {
    SCOPED_TRACE(rate);
    TempFolder dir;
    const auto mp4 = fragmented(dir.path(), rate);
    EXPECT_EQ(mp4_sound_rate(mp4), static_cast<std::uint32_t>(rate));
    ASSERT_TRUE(make_plain_mp4(mp4, &ffmpeg_on_path));
    const auto bytes = contents(mp4);
    EXPECT_EQ(bytes.find("moof"), std::string::npos);
    EXPECT_TRUE(mp4_has_frames(mp4));
    // The picture from its start, the sound after the priming.
    EXPECT_EQ(edit_starts(bytes), (std::vector<std::uint32_t>{0, kAacPrimingSamples}));
    EXPECT_EQ(mp4_sound_rate(mp4), static_cast<std::uint32_t>(rate));
  }
}

TEST(PlainMp4Test, APictureAloneIsCopiedAsItIs) {
  TempFolder dir;
  const auto mp4 = fragmented(dir.path(), std::nullopt);
  EXPECT_EQ(mp4_sound_rate(mp4), std::nullopt);
  ASSERT_TRUE(make_plain_mp4(mp4, &ffmpeg_on_path));
  EXPECT_EQ(contents(mp4).find("moof"), std::string::npos);
  EXPECT_TRUE(mp4_has_frames(mp4));
}

// A copy that cannot be made leaves the fragmented file as it was.
TEST(PlainMp4Test, AFailedCopyKeepsTheFragmentedFile) {
  TempFolder dir;
  const auto mp4 = fragmented(dir.path(), 48000);
  const auto before = contents(mp4);
  const auto failing = [] {
    process::Command c;
    c.program = "/bin/false";
    return Result<process::Command>(std::move(c));
  };
  EXPECT_FALSE(make_plain_mp4(mp4, failing));
  EXPECT_FALSE(make_plain_mp4(mp4, [] { return Result<process::Command>(Error{"missing"}); }));
  EXPECT_EQ(contents(mp4), before);
  EXPECT_FALSE(fs::exists(dir.path() / "recording.mp4.plain.part"));
}

// A killed program leaves the plain MP4 its FFmpeg was writing; the next start in the folder
// removes it, and nothing else: not a file of another name, a folder, or a link to a file.
TEST(PlainMp4Test, OnlyThePlainPartsOfRecordingsAreRemoved) {
  TempFolder dir;
  const fs::path left = dir.path() / "recording_2026-01-02_03-04-05.mp4.plain.part";
  const fs::path webcam = dir.path() / "webcam_2026-01-02_03-04-05_2.mp4.plain.part";
  const fs::path other = dir.path() / "holiday.mp4.plain.part";
  const fs::path recording = dir.path() / "recording_2026-01-02_03-04-05.mp4";
  const fs::path folder = dir.path() / "recording_2026-01-02_03-04-06.mp4.plain.part";
  const fs::path target = dir.path() / "target.mp4";
  const fs::path link = dir.path() / "recording_2026-01-02_03-04-07.mp4.plain.part";
  for (const auto& file : {left, webcam, other, recording, target}) std::ofstream(file) << "x";
  fs::create_directory(folder);
  fs::create_symlink(target, link);

  auto removed = remove_left_plain_parts(dir.path());
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<fs::path>{left, webcam}));
  for (const auto& kept : {other, recording, folder, target, link}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;
  }
  EXPECT_FALSE(fs::exists(left));
  EXPECT_FALSE(fs::exists(webcam));
}

}  // namespace
}  // namespace lumaquill::video
