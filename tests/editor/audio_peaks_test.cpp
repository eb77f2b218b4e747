/*
 * Checks the table of audio peaks against a slow, plain calculation of the same values. Generated
 * WAVs go through the file reader, raw samples go straight into PeakTable in pieces of several
 * sizes, and FFmpeg-made media goes through the get_audio_peaks command. The WAV writer returns
 * the first channel as a reader should decode it, so the expected table starts from the quantised
 * samples and the comparison can be exact.
 */
#include "editor/audio_peaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/editor/video_file_commands.h"
#include "editor/editor_test_support.h"

namespace lumaquill::editor {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::EditorTestContext;
using testing::run_tool;
using testing::TempFolder;
using testing::test_media;

// The table as the editor's rows define it, worked out sample by sample.
std::vector<float> expected_peaks(const std::vector<float>& first, std::uint32_t rate) {
  // Rounds up so that a last, partly filled bucket counts, with at least one bucket for no
  // samples. At 200 peaks per second, 96000 samples at 48000 Hz give 400 buckets, and a single
  // sample gives 1.
  const std::size_t buckets =
      std::max<std::size_t>(1, (first.size() * kPeaksPerSecond + rate - 1) / rate);
  std::vector<float> table(buckets, 0.0F);
  for (std::size_t k = 0; k < buckets; ++k) {
    // Bounds are computed from k each time, so rounding does not add up. At 44100 Hz a bucket is
    // 220.5 samples: bucket 0 covers samples 0 to 219 and bucket 1 covers 220 to 440.
    const std::size_t from = k * rate / kPeaksPerSecond;
    const std::size_t to = std::min(first.size(), (k + 1) * rate / kPeaksPerSecond);
    for (std::size_t i = from; i < to; ++i) table[k] = std::max(table[k], std::fabs(first[i]));
  }
  // The floor prevents a division by zero for silence, whose table stays at zero.
  const float max = std::max(0.000001F, *std::max_element(table.begin(), table.end()));
  for (float& v : table) v /= max;
  return table;
}

struct WavCase {
  const char* name;
  // The format tag of the WAV header: 3 writes 32-bit floats, while the other cases use 1 for
  // integers of the given width.
  std::uint16_t tag;
  std::uint16_t bits;
  std::uint32_t rate;
  std::size_t frames;
  std::uint32_t claimed_size = 1;  // 1: the true size; 0 and 0xFFFFFFFF: unknown; else that
  bool list_chunk = false;         // a LIST chunk between the format and the data
  std::size_t cut_bytes = 0;       // bytes of a last, partial frame
};

// Appends the bytes as they lie in memory, which matches the little-endian WAV fields on a
// little-endian host.
void put16(std::string& s, std::uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void put32(std::string& s, std::uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }

// A stereo WAV whose first channel is a slow wave and whose second is louder (it must not count);
// the first channel's values as the reader should see them.
std::vector<float> write_wav(const fs::path& path, const WavCase& c) {
  std::string data;
  std::vector<float> first;
  for (std::size_t i = 0; i < c.frames; ++i) {
    const double a = 0.6 * std::sin(i * 0.0007) * std::sin(i * 0.013);
    for (int ch = 0; ch < 2; ++ch) {
      // A constant 0.95 is above the first channel's limit of 0.6, so mixing the channels or
      // reading the wrong one would change the table.
      const double v = ch == 0 ? a : 0.95;
      if (c.tag == 3) {
        const float f = static_cast<float>(v);
        data.append(reinterpret_cast<const char*>(&f), 4);
        if (ch == 0) first.push_back(f);
      } else if (c.bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128. A value of 0.5 becomes 64 + 128 =
        // 192 and reads back as 64 / 128 = 0.5.
        const auto b = static_cast<std::uint8_t>(std::lround(v * 127) + 128);
        data.push_back(static_cast<char>(b));
        if (ch == 0) first.push_back((b - 128) / 128.0F);
      } else {
        // Scaling by one less than the full range keeps 1.0 inside the signed type, while reading
        // divides by the full range. At 16 bits, 0.5 becomes 16384, and 16384 / 32768 is 0.5
        // again.
        const double scale = std::ldexp(1.0, c.bits - 1);
        const auto n = static_cast<std::int32_t>(std::lround(v * (scale - 1)));
        // Takes the low bytes of the number, so a 24-bit sample is the first three of four on a
        // little-endian host.
        data.append(reinterpret_cast<const char*>(&n), c.bits / 8);
        if (ch == 0) first.push_back(static_cast<float>(n / scale));
      }
    }
  }
  // These bytes are not added to the returned samples, so the reader has to drop an incomplete
  // frame.
  data.append(c.cut_bytes, '\x01');
  std::string fmt;
  put16(fmt, c.tag);
  put16(fmt, 2);
  put32(fmt, c.rate);
  // Bytes per second, then bytes per frame: 16-bit stereo at 48000 Hz gives 192000 and 4.
  put32(fmt, c.rate * 2 * c.bits / 8);
  put16(fmt, static_cast<std::uint16_t>(2 * c.bits / 8));
  put16(fmt, c.bits);
  std::string out = "RIFF";
  // The outer size is left at its maximum in all cases, as in a stream whose length was not known,
  // so a reader cannot rely on it.
  put32(out, 0xffffffffU);
  out += "WAVEfmt ";
  put32(out, static_cast<std::uint32_t>(fmt.size()));
  out += fmt;
  if (c.list_chunk) {
    out += "LIST";
    // The odd size of 5 leaves out the pad byte, so a reader must skip 6 bytes to land on the data
    // chunk.
    put32(out, 5);
    out += "INFOx";
    out.push_back('\0');  // the pad byte of an odd chunk
  }
  out += "data";
  put32(out, c.claimed_size == 1 ? static_cast<std::uint32_t>(data.size()) : c.claimed_size);
  out += data;
  std::ofstream(path, std::ios::binary) << out;
  return first;
}

TEST(AudioPeaksTest, WavTablesMatchTheFirstChannelSampleBySample) {
  // 24-bit stereo frames are 6 bytes: a 4 MiB piece ends inside one.
  const WavCase cases[] = {
      {"16-bit 48 kHz", 1, 16, 48000, 48000 * 3 + 77},
      {"24-bit across pieces", 1, 24, 44100, 44100 * 20 + 5},
      {"8-bit 8 kHz", 1, 8, 8000, 8000 * 2},
      {"32-bit integer", 1, 32, 22050, 22050},
      {"float, size unknown (0)", 3, 32, 48000, 48000 * 2, 0},
      {"float, size unknown (FFFFFFFF)", 3, 32, 44100, 44100, 0xffffffffU},
      {"16-bit, size beyond the file", 1, 16, 48000, 4800, 0x7fffffff},
      {"16-bit, a LIST chunk first", 1, 16, 48000, 9600, 1, true},
      {"16-bit, a partial last frame", 1, 16, 48000, 9601, 1, false, 3},
      {"one sample", 1, 16, 48000, 1},
  };
  TempFolder dir("lq-peaks");
  EditorTestContext context;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / "t.wav";
    const auto first = write_wav(path, c);
    // The supplied FFmpeg command is empty, so these WAVs have to be read directly from the file.
    auto got = make_audio_peaks([] { return platform::process::Command{}; }, path.string());
    ASSERT_TRUE(got) << got.error();
    // Floats are compared exactly, so a change in the order or precision of the peak arithmetic
    // can fail here even when the result is close.
    EXPECT_EQ(got->peaks, expected_peaks(first, c.rate));
    // Duration counts whole frames: 9601 frames at 48000 Hz stay 9601 / 48000 despite the 3 extra
    // bytes after them.
    EXPECT_DOUBLE_EQ(got->duration, static_cast<double>(first.size()) / c.rate);
  }
}

TEST(AudioPeaksTest, TheTableGrowsBucketByBucketAsSamplesComeInAnyPieces) {
  std::vector<float> samples(44100 * 2 + 13);
  // The factor of 0 to 6 takes values beyond 1, so the table must be scaled by its own maximum and
  // not clipped.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = std::sin(i * 0.001F) * (i % 7);
  // Buckets at 44100 Hz hold 220 or 221 samples, so these pieces fall on and around the bucket
  // edges; 1 fills them singly and 100000 spans many at once.
  for (const std::size_t piece : {1U, 220U, 221U, 100000U}) {
    SCOPED_TRACE(piece);
    PeakTable table(44100);
    for (std::size_t at = 0; at < samples.size(); at += piece) {
      // The last piece is cut to what remains, since a subspan past the end is undefined.
      table.push(std::span(samples).subspan(at, std::min(piece, samples.size() - at)));
    }
    EXPECT_EQ(std::move(table).finish().peaks, expected_peaks(samples, 44100));
  }
  // A table that never received a sample still has one bucket, at zero.
  EXPECT_EQ(PeakTable(48000).finish().peaks, std::vector<float>{0.0F});
}

TEST(AudioPeaksTest, UnreadableWavsAreRefusedWithWhy) {
  TempFolder dir("lq-peaks");
  const auto write = [&](std::string bytes) {
    const fs::path path = dir.path() / "bad.wav";
    std::ofstream(path, std::ios::binary) << bytes;
    return make_audio_peaks([] { return platform::process::Command{}; }, path.string());
  };
  std::string adpcm = "RIFF\xff\xff\xff\xffWAVEfmt ";
  // The chunk size of 16 covers the 2-byte tag and the 14 filler bytes, so the header is complete
  // and the tag is what gets refused.
  put32(adpcm, 16);
  put16(adpcm, 2);
  adpcm += std::string(14, '\x01');
  auto refused = write(adpcm + "data" + std::string(4, '\0'));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("WAV format 2"), std::string::npos) << refused.error();
  // One unknown chunk of size zero, then the end of the file: the search for data must stop with
  // an error.
  refused = write("RIFF\xff\xff\xff\xffWAVEjunk" + std::string(4, '\0'));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("WAV header without a data chunk"), std::string::npos);
}

TEST(AudioPeaksTest, CompressedMusicIsDecodedByFfmpegInPieces) {
  TempFolder dir("lq-peaks");
  const fs::path music = dir.path() / "song.m4a";
  // Three seconds: a loud second between two quiet ones, in stereo.
  run_tool({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=44100:duration=3", "-af",
            "volume='if(between(t,1,2),1,0.1)':eval=frame", "-ac", "2", "-c:a", "aac",
            music.string()});
  EditorTestContext context;
  // Goes through the registered command, whose FFmpeg comes from the context's lookup on PATH.
  auto reply = call_command(commands::editor::video_file_commands(), context, "get_audio_peaks",
                            {{"path", music.string()}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  const double duration = reply.value["duration"].get<double>();
  EXPECT_NEAR(duration, 3.0, 0.1);
  const auto& bytes = reply.value["peaks"].get_binary();
  // The reply carries the floats as raw bytes, four per peak; copying them avoids reading floats
  // from a buffer that may not be aligned for them.
  std::vector<float> peaks(bytes.size() / 4);
  std::memcpy(peaks.data(), bytes.data(), peaks.size() * 4);
  EXPECT_NEAR(static_cast<double>(peaks.size()), duration * kPeaksPerSecond, 1);
  // Read into the middle of each second, away from the encoder's edges.
  EXPECT_LT(peaks.at(100), 0.2F);
  // Bucket 300 is 1.5 s in, inside the loud second, which sets the maximum and so lies near 1.
  // Buckets 100 and 500 are at 0.5 s and 2.5 s, where the volume is a tenth of that.
  EXPECT_GT(peaks.at(300), 0.8F);
  EXPECT_LT(peaks.at(500), 0.2F);

  const auto text = call_command(commands::editor::video_file_commands(), context,
                                 "get_audio_peaks", {{"path", test_media().text.string()}});
  ASSERT_FALSE(text.ok);
  EXPECT_NE(text.value.get<std::string>().find("notes.txt"), std::string::npos) << text.value;
  // The clip is made from a video source alone, so FFmpeg can open it but finds no sound to
  // decode.
  const auto silent = call_command(commands::editor::video_file_commands(), context,
                                   "get_audio_peaks", {{"path", test_media().clip.string()}});
  ASSERT_FALSE(silent.ok);
  EXPECT_NE(silent.value.get<std::string>().find("No audio stream in"), std::string::npos)
      << silent.value;
}

TEST(AudioPeaksTest, TheCommandAnswersARecordedWavsTableAsBytes) {
  EditorTestContext context;
  auto reply = call_command(commands::editor::video_file_commands(), context, "get_audio_peaks",
                            {{"path", test_media().tone.string()}});
  ASSERT_TRUE(reply.ok) << reply.value.dump();
  EXPECT_DOUBLE_EQ(reply.value["duration"].get<double>(), 2.0);
  ASSERT_TRUE(reply.value["peaks"].is_binary());
  // Two seconds at 200 peaks per second are 400 floats, or 1600 bytes.
  EXPECT_EQ(reply.value["peaks"].get_binary().size(), 400U * 4);
}

}  // namespace
}  // namespace lumaquill::editor
