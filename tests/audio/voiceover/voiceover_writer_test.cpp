/*
 * Checks how a finished take moves from its spool file into a WAV file: header first, then exactly
 * the counted bytes. A helper builds the spool, and the output is read back or, after a failed
 * write, shown to be gone.
 */
#include "audio/voiceover/voiceover_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "audio/voiceover/spool_file.h"
#include "audio/voiceover/voiceover_file.h"
#include "temp_folder.h"

namespace lumaquill::audio::voiceover {
namespace {

using testing::TempFolder;

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A spool holding `content`, of which the take counts `bytes`.
TakeSamples spooled(const TempFolder& folder, std::string_view content, std::uint64_t bytes) {
  auto spool = open_spool_file({folder.path()});
  EXPECT_TRUE(spool);
  EXPECT_EQ(::write(spool->get(), content.data(), content.size()),
            static_cast<ssize_t>(content.size()));
  // The take now owns the spool descriptor. Its offset stands after the content just written, so
  // the writer has to go back to the start to find the first sample.
  return {48000, 2, bytes, *std::move(spool)};
}

TEST(VoiceoverWriterTest, HeaderThenTheCountedSamples) {
  TempFolder folder("lq-vo-write");
  const std::string path = (folder.path() / "vo_1.wav").string();
  // A tail past the count (a frame cut short) is not written.
  const TakeSamples samples = spooled(folder, "0123456789abcdefXYZ", 16);
  auto file = create_voiceover_file(path);
  ASSERT_TRUE(file);
  ASSERT_TRUE(write_take_file(*std::move(file), path, samples));
  const auto header = float_wav_header(48000, 2, 16);
  // Sixteen bytes are two stereo frames of 8 bytes, so the three bytes XYZ must be missing from
  // the result.
  EXPECT_EQ(read_all(path), std::string(header.begin(), header.end()) + "0123456789abcdef");
}

TEST(VoiceoverWriterTest, FailedWriteRemovesTheFile) {
  TempFolder folder("lq-vo-write");
  const std::string path = (folder.path() / "vo_2.wav").string();
  const TakeSamples samples = spooled(folder, "01234567", 8);
  // The returned descriptor is a temporary and closes here, but the empty file stays on disk for
  // the failed write to remove.
  ASSERT_TRUE(create_voiceover_file(path));
  // The made file stands in for one on a full disk.
  UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.ok());
  // The descriptor leads to /dev/full while the path names the real file, so the removal has to go
  // by path.
  const auto written = write_take_file(std::move(full), path, samples);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No space left on device");
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace lumaquill::audio::voiceover
