/*
 * Tests where a voice-over's samples are spooled while it records. spool_folders() lists the
 * candidate folders in order of preference, and open_spool_file() tries such a list and returns a
 * descriptor, or an error if none works.
 */
#include "audio/voiceover/spool_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "scoped_env.h"
#include "temp_folder.h"

namespace lumaquill::audio::voiceover {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;

TEST(SpoolFileTest, FoldersAreTheChosenTemporaryFolderThenTheDiskOnes) {
  const struct {
    // No value leaves TMPDIR unset. A relative path is ignored, as it would depend on the working
    // directory.
    std::optional<std::string> tmpdir;
    std::vector<std::filesystem::path> folders;
  } cases[] = {
      {"/scratch", {"/scratch", "/var/tmp", "/tmp"}},
      {std::nullopt, {"/var/tmp", "/tmp"}},
      {"", {"/var/tmp", "/tmp"}},
      {"relative/dir", {"/var/tmp", "/tmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir.value_or("(unset)"));
    ScopedEnv env("TMPDIR", c.tmpdir);
    EXPECT_EQ(spool_folders(), c.folders);
  }
}

TEST(SpoolFileTest, UnnamedFileInTheFirstFolderThatTakesOne) {
  TempFolder folder("lq-vo-spool");
  auto spool = open_spool_file({folder.path() / "missing", folder.path()});
  ASSERT_TRUE(spool) << spool.error();
  // Close-on-exec keeps the descriptor out of programs started during a take.
  EXPECT_TRUE(::fcntl(spool->get(), F_GETFD) & FD_CLOEXEC);
  ASSERT_EQ(::write(spool->get(), "samples", 7), 7);
  char back[7] = {};
  // Reads at offset 0 explicitly, since the write left the file position at 7.
  ASSERT_EQ(::pread(spool->get(), back, 7, 0), 7);
  EXPECT_EQ(std::string(back, 7), "samples");
  // Nothing is left behind for a crash to leak.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(SpoolFileTest, NoFolderTakesOne) {
  TempFolder folder("lq-vo-spool");
  const auto spool = open_spool_file({folder.path() / "missing"});
  ASSERT_FALSE(spool);
  EXPECT_EQ(spool.error(), (folder.path() / "missing").string() + ": No such file or directory");
}

}  // namespace
}  // namespace lumaquill::audio::voiceover
