/*
 * Checks how a program name is turned into a path, using real files in a temporary folder tree.
 * Each test plants small shell scripts with chosen permission bits, builds a lookup over the tree
 * and compares the path or the error text that comes back. The folder beside the executable is
 * searched before the search path, whose folders are tried from left to right. A name outside the
 * configured list is refused even when a file of that name exists.
 */
#include "platform/programs/external_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace lumaquill::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// An executable folder and two folders of a search path, each may hold an "ffmpeg".
class ExternalProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& dir : {beside(), on_path(), later_on_path()}) fs::create_directories(dir);
  }
  fs::path beside() const { return root_.path() / "bin"; }
  fs::path on_path() const { return root_.path() / "path1"; }
  fs::path later_on_path() const { return root_.path() / "path2"; }
  // Joined with a colon as in PATH, so path1 is tried before path2.
  std::string search_path() const { return on_path().string() + ":" + later_on_path().string(); }

  static fs::path program(const fs::path& dir, const std::string& name = "ffmpeg",
                          bool executable = true) {
    // The mode is what tells a program from a plain file here: 0755 can be run, 0644 cannot, and
    // the lookup has to pass over the latter.
    const auto path = write_file(dir / name, "#!/bin/sh\n");
    ::chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
  }
  std::shared_ptr<ExternalPrograms> programs() const {
    // The list entry carries a folder while the tests ask for plain "ffmpeg": the last part of the
    // entry is the name that counts.
    return make_installed_programs({"binaries/ffmpeg"}, beside(), search_path());
  }

 private:
  TempFolder root_{"lq-programs"};
};

TEST_F(ExternalProgramsTest, AnUnlistedNameIsRefusedWhereverItIs) {
  // "sh" is planted both beside the executable and on the search path, so the refusal comes from
  // the list and not from a search that found nothing.
  program(beside(), "sh");
  program(on_path(), "sh");
  const auto resolved = programs()->resolve("sh");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error(), "\"sh\" is not a program this application runs");
  // The configuration's folder is not part of the name.
  EXPECT_FALSE(programs()->resolve("binaries/ffmpeg"));
  const auto command = programs()->command("sh");
  ASSERT_FALSE(command);
  EXPECT_EQ(command.error(), resolved.error());
}

TEST_F(ExternalProgramsTest, TheProgramBesideTheExecutableComesFirst) {
  const auto ours = program(beside());
  // The second copy makes the order visible: with just one file, any order would pass.
  program(on_path());
  const auto resolved = programs()->resolve("ffmpeg");
  ASSERT_TRUE(resolved) << resolved.error();
  EXPECT_EQ(*resolved, ours);

  const auto command = programs()->command("ffmpeg");
  ASSERT_TRUE(command) << command.error();
  EXPECT_EQ(command->program, ours);
  EXPECT_TRUE(command->args.empty());
}

TEST_F(ExternalProgramsTest, WithoutOneBesideTheSearchPathIsTakenInOrder) {
  struct Case {
    const char* name;
    bool beside_plain_file, first, later;
    int expected;  // 1 or 2: the search path folder it is found in
  };
  // In the last case a 0644 file lies beside, path1 is empty and path2 holds a 0755 file, so the
  // search goes on to path2 and 2 is expected.
  const std::vector<Case> cases{
      {"only the later folder", false, false, true, 2},
      {"both folders", false, true, true, 1},
      {"a non-executable file beside", true, false, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder tree, so files of the case before must go first. Removing a file
    // that is absent is no error.
    for (const auto& dir : {beside(), on_path(), later_on_path()}) fs::remove(dir / "ffmpeg");
    if (c.beside_plain_file) program(beside(), "ffmpeg", false);
    if (c.first) program(on_path());
    if (c.later) program(later_on_path());
    const auto resolved = programs()->resolve("ffmpeg");
    ASSERT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(*resolved, (c.expected == 1 ? on_path() : later_on_path()) / "ffmpeg");
  }
}

TEST_F(ExternalProgramsTest, AMissingProgramIsAnErrorNamingIt) {
  program(beside(), "ffprobe");
  // The empty path gives the lookup no folder beside the executable. The error has to read the
  // same as for a folder that holds just another program.
  for (const auto& folder : {beside(), fs::path()}) {
    SCOPED_TRACE(folder);
    const auto lookup = make_installed_programs({"ffmpeg"}, folder, search_path());
    const auto resolved = lookup->resolve("ffmpeg");
    ASSERT_FALSE(resolved);
    EXPECT_EQ(resolved.error(), "ffmpeg was found neither beside the program nor on PATH");
    EXPECT_FALSE(lookup->command("ffmpeg"));
  }
}

}  // namespace
}  // namespace lumaquill::platform
