/*
 * Checks how the size fields of a WAV are repaired after its writer was cut short, using a real
 * file made by FFmpeg. The test takes that file's bytes, damages them in memory, writes them out,
 * runs set_wav_sizes and reads the result back. A second test covers input that must stay
 * untouched, and both also ask wav_has_samples about the same files.
 */
#include "video/recorder/wav_sizes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process/child_process.h"
#include "temp_folder.h"

namespace lumaquill::video::recorder {
namespace {

namespace fs = std::filesystem;
namespace process = platform::process;
using testing::TempFolder;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // code under test opens it. Truncating matters because the cases reuse one path with contents of
  // different lengths.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // Goes from the highest byte down: 10 02 00 00 gives 0x210, or 528. Without the cast a signed
  // char of 0xFF would extend its sign and set the upper bits of the result.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// A WAV as FFmpeg writes a recording's: 16-bit stereo, with a LIST chunk before the data.
std::string ffmpeg_wav(const fs::path& folder) {
  const fs::path out = folder / "made.wav";
  process::Command make;
  make.program = process::find_on_path("ffmpeg").value_or("ffmpeg");
  for (const char* a :
       {"-v", "error", "-f", "lavfi", "-i", "sine=d=0.5", "-c:a", "pcm_s16le", "-ac", "2", "-y"}) {
    make.arg(a);
  }
  make.arg(out.string());
  const auto made = process::run_to_end(std::move(make), std::chrono::seconds(30));
  // An ASSERT cannot be used in a function that returns a value; if FFmpeg fails, the caller's
  // search for the data chunk stops the test.
  EXPECT_TRUE(made && made->status.code == 0);
  return contents(out);
}

// FFmpeg killed before it closed its WAV leaves both sizes at 0xFFFFFFFF: they are set from
// what the file holds, in whole sample frames.
TEST(WavSizesTest, SizesComeFromTheDataWritten) {
  TempFolder dir;
  const std::string whole = ffmpeg_wav(dir.path());
  const auto data_at = whole.find("data");
  ASSERT_NE(data_at, std::string::npos);
  const std::uint32_t data = le32(whole, data_at + 4);
  ASSERT_EQ(le32(whole, 4), whole.size() - 8);
  const auto unset = [&](std::string bytes) {
    // Offset 4 holds the RIFF size, and the data size follows the four letters of its chunk name.
    for (const auto at : {std::size_t{4}, data_at + 4}) bytes.replace(at, 4, "\xff\xff\xff\xff");
    return bytes;
  };
  // A stereo 16-bit sample frame takes 4 bytes, so the 3 extra bytes of the second case are not
  // counted. The third case ends right after the data size field, leaving zero samples.
  const struct {
    const char* name;
    std::string bytes;
    Result<bool> changed;
    std::uint32_t data;  // the data size after
  } cases[] = {
      {"killed", unset(whole), true, data},
      {"killed mid-frame", unset(whole + "\x01\x02\x03"), true, data},
      {"killed before any sample", unset(whole.substr(0, data_at + 8)), true, 0},
      {"closed by FFmpeg", whole, false, data},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path wav = dir.path() / "recording.wav";
    write(wav, c.bytes);
    const auto set = set_wav_sizes(wav);
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(*set, *c.changed);
    const auto after = contents(wav);
    EXPECT_EQ(le32(after, data_at + 4), c.data);
    // The RIFF size leaves out its own first 8 bytes and any partial sample frame left at the end.
    EXPECT_EQ(le32(after, 4), data_at + 8 + c.data - 8);
    EXPECT_EQ(wav_has_samples(wav), c.data > 0);
    // Nothing but the two fields changes.
    EXPECT_EQ(after.substr(data_at + 8), c.bytes.substr(data_at + 8));
  }
}

TEST(WavSizesTest, WhatIsNoWavIsLeftAlone) {
  TempFolder dir;
  const fs::path other = dir.path() / "other.wav";
  for (const std::string& bytes : {std::string("not a wav at all"), std::string("RIFF\xff\xff")}) {
    write(other, bytes);
    const auto set = set_wav_sizes(other);
    ASSERT_TRUE(set) << set.error();
    // Success holding false, meaning nothing was changed; the missing file below gives an error
    // instead.
    EXPECT_FALSE(*set);
    EXPECT_EQ(contents(other), bytes);
    EXPECT_FALSE(wav_has_samples(other));
  }
  EXPECT_FALSE(set_wav_sizes(dir.path() / "missing.wav"));
  EXPECT_FALSE(wav_has_samples(dir.path() / "missing.wav"));
}

}  // namespace
}  // namespace lumaquill::video::recorder
