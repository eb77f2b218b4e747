/*
 * Checks whether a file counts as holding audio, using small WAV files built byte by byte and two
 * written by FFmpeg. The helpers nest: le32 writes the sizes, chunk puts a header before a body,
 * and riff wraps the chunks. What decides is sample bytes actually present after the data header,
 * not the size written in it.
 */
#include "export/wav_probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "editor/editor_test_support.h"
#include "temp_folder.h"

namespace lumaquill::exporting {
namespace {

// Lowest byte first, as RIFF stores its sizes: 1000 is 0x3E8 and becomes E8 03 00 00.
std::string le32(std::uint32_t value) {
  return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff),
          static_cast<char>((value >> 16) & 0xff), static_cast<char>(value >> 24)};
}

// Adds no padding after an odd body, so the case that needs the pad byte appends it itself.
std::string chunk(const std::string& id, const std::string& body) {
  return id + le32(static_cast<std::uint32_t>(body.size())) + body;
}

std::string riff(const std::string& chunks) {
  // The RIFF size counts the four letters "WAVE" and the chunks, but not the eight bytes before
  // them.
  return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks;
}

TEST(WavProbeTest, OnlySamplesBehindTheDataChunkCount) {
  const std::string format = chunk("fmt ", std::string(16, '\1'));
  const std::string empty = riff(format + "data" + le32(0));
  // 12 bytes of RIFF header, 8 + 16 of format chunk and 8 of data header make 44.
  ASSERT_EQ(empty.size(), 44u);
  // A file with a full header that is not RIFF/WAVE counts as audio, whatever its extension. The
  // cut LIST chunk ends after two of its four size bytes.
  const struct {
    const char* name;
    std::string bytes;
    bool audio;
  } cases[] = {
      {"header and format, no samples", empty, false},
      {"one byte of samples", empty + "x", true},
      {"data size field is not trusted", riff(format + "data" + le32(1000)), false},
      {"an odd chunk is padded",
       riff(chunk("junk", "abc") + std::string(1, '\0') + format + "data" + le32(2) + "ss"), true},
      {"no data chunk", riff(format), false},
      {"a chunk running past the end", riff(chunk("LIST", "abcd").substr(0, 6)), false},
      {"not RIFF: MP3 under a .wav name", std::string("ID3\4\0\0\0\0\0\0\xff\xfb\x90\0", 14), true},
      {"RIFF but not WAVE", "RIFF" + le32(4) + "AVI " + std::string(20, '\0'), true},
      {"shorter than the RIFF header", "RIFF1234WAV", false},
  };
  testing::TempFolder folder{"lq-wav-probe"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = testing::write_file(folder.path() / "t.wav", c.bytes);
    EXPECT_EQ(wav_has_audio_data(path.string()), c.audio);
  }
  EXPECT_FALSE(wav_has_audio_data((folder.path() / "missing.wav").string()));
  EXPECT_FALSE(wav_has_audio_data(folder.path().string()));
}

TEST(WavProbeTest, FfmpegsOwnEmptyWavWithItsListChunkHoldsNoAudio) {
  testing::TempFolder folder{"lq-wav-probe"};
  const auto empty = folder.path() / "empty.wav";
  const auto one = folder.path() / "one.wav";
  testing::run_tool({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                     "anullsrc=r=48000:cl=stereo", "-t", "0", empty.string()});
  testing::run_tool({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                     "anullsrc=r=48000:cl=stereo", "-frames:a", "1", one.string()});
  // 34 bytes more than the plain 44-byte header although there are no samples, so comparing the
  // file size with 44 would wrongly find audio.
  EXPECT_EQ(std::filesystem::file_size(empty), 78u);
  EXPECT_FALSE(wav_has_audio_data(empty.string()));
  EXPECT_TRUE(wav_has_audio_data(one.string()));
}

}  // namespace
}  // namespace lumaquill::exporting
