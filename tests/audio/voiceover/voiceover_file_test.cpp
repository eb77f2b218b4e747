/*
 * Checks the naming rule for voice-over files and the function that creates them, which returns
 * either an open descriptor or an error text. Refusals run against a prepared temporary folder,
 * and the folder is then inspected to prove that a refused path left it as it was. The last test
 * follows a successful creation through writing, descriptor flags, permissions and a refused
 * second attempt.
 */
#include "audio/voiceover/voiceover_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace lumaquill::audio::voiceover {
namespace {

using testing::TempFolder;
using testing::write_file;

TEST(VoiceoverFileTest, NamesOfVoiceoverFiles) {
  const struct {
    std::string_view name;
    bool ok;
  } cases[] = {
      {"vo_1.wav", true},   {"vo_1734567890123.wav", true},
      {"vo_.wav", false},   {"vo_12.wav.exe", false},
      {"vo_12.WAV", false}, {"VO_12.wav", false},
      {"vo_1a.wav", false}, {"vo_-1.wav", false},
      {"vo_1 .wav", false}, {"vo_\xd9\xa3.wav", false},  // an Arabic-Indic digit
      {"xvo_1.wav", false}, {"vo_1wav", false},
      {"vo_1.wav/", false}, {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(is_voiceover_file_name(c.name), c.ok);
  }
}

TEST(VoiceoverFileTest, RefusedPathsSayWhyAndMakeNothing) {
  TempFolder folder("lq-vo-file");
  const std::string base = folder.path().string();
  write_file(folder.path() / "vo_7.wav", "kept");
  // The link's target does not exist, so an open that followed the link would create
  // elsewhere.wav. That is what the check after the loop looks for.
  ASSERT_EQ(::symlink((base + "/elsewhere.wav").c_str(), (base + "/vo_8.wav").c_str()), 0);
  write_file(folder.path() / "plain", "");
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"vo_1.wav", "The voice-over file must be an absolute path: vo_1.wav"},
      {"x/../vo_1.wav", "The voice-over file must be an absolute path: x/../vo_1.wav"},
      {"", "The voice-over file must be an absolute path: "},
      {base + "/vo_.wav",
       "The voice-over file must be named vo_<digits>.wav: " + base + "/vo_.wav"},
      {base + "/vo_12.wav.exe",
       "The voice-over file must be named vo_<digits>.wav: " + base + "/vo_12.wav.exe"},
      {base + "/", "The voice-over file must be named vo_<digits>.wav: " + base + "/"},
      {base + "/vo_1.wav/..",
       "The voice-over file must be named vo_<digits>.wav: " + base + "/vo_1.wav/.."},
      // The system would see a file named "plain" in the same folder.
      {base + "/plain" + std::string(1, '\0') + "/vo_1.wav",
       "The voice-over file must be named vo_<digits>.wav: " + base + "/plain" +
           std::string(1, '\0') + "/vo_1.wav"},
      {base + "/missing/vo_1.wav", "The voice-over folder does not exist: " + base + "/missing"},
      {base + "/plain/vo_1.wav", "The voice-over folder does not exist: " + base + "/plain"},
      {base + "/vo_7.wav", "The voice-over file already exists: " + base + "/vo_7.wav"},
      // A link is never followed, even one that leads nowhere yet.
      {base + "/vo_8.wav", "The voice-over file already exists: " + base + "/vo_8.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const auto made = create_voiceover_file(c.path);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), c.error);
  }
  // The three entries are the ones set up above: vo_7.wav, the link vo_8.wav and plain. A fourth
  // would mean that a refused call had still created something.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 3u);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "elsewhere.wav"));
  // Four bytes is the length of "kept", so the refused call did not truncate the existing file.
  EXPECT_EQ(std::filesystem::file_size(folder.path() / "vo_7.wav"), 4u);
}

TEST(VoiceoverFileTest, NewFileIsMadeForWritingAndNotInherited) {
  TempFolder folder("lq-vo-file");
  const std::string path = (folder.path() / "sub" / ".." / "vo_42.wav").string();
  // The path goes through sub/.., which the system resolves only if sub exists. The ".." itself is
  // accepted, since the path is absolute and its last part is a valid name.
  std::filesystem::create_directory(folder.path() / "sub");
  // The mask affects the mode of a new file and belongs to the whole process. It is fixed at 022
  // so the expected mode does not depend on the environment, and restored before any assertion can
  // leave the test.
  const mode_t old_mask = ::umask(022);
  auto made = create_voiceover_file(path);
  ::umask(old_mask);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(::write(made->get(), "abcd", 4), 4);
  EXPECT_TRUE(::fcntl(made->get(), F_GETFD) & FD_CLOEXEC);
  struct stat st {};
  ASSERT_EQ(::stat((folder.path() / "vo_42.wav").c_str(), &st), 0);
  // Masking with 07777 drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(st.st_size, 4);
  // The same name again is refused: a second stop cannot replace a finished take.
  EXPECT_FALSE(create_voiceover_file(path));
}

}  // namespace
}  // namespace lumaquill::audio::voiceover
