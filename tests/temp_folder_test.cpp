#include "temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace lumaquill::testing {
namespace {

namespace fs = std::filesystem;

// Fills a temporary folder with nested files, a pipe and links, lets it go out of scope, and
// checks that it is gone while the files its links led to remain.
TEST(TempFolderTest, EachIsNewAndGoesWithAllItHoldsButNothingItLinksTo) {
  const TempFolder outside("lq-outside");
  write_file(outside.path() / "keep.txt", "kept");
  fs::create_directories(outside.path() / "sub");
  write_file(outside.path() / "sub" / "deep.txt", "kept too");

  fs::path gone;
  {
    const TempFolder a("lq-temp"), b("lq-temp");
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(fs::equivalent(a.path().parent_path(), fs::temp_directory_path()));
    EXPECT_TRUE(a.path().filename().string().starts_with("lq-temp-"));
    EXPECT_TRUE(fs::is_empty(a.path()));

    fs::create_directories(a.path() / "x" / "y");
    // The explicit length keeps the zero byte; without it the string would end after "a".
    EXPECT_EQ(write_file(a.path() / "x" / "y" / "f", std::string("a\0b", 3)),
              a.path() / "x" / "y" / "f");
    EXPECT_EQ(fs::file_size(a.path() / "x" / "y" / "f"), 3u);
    // Opening a pipe for reading can block without a writer, so removal has to unlink it unopened.
    ASSERT_EQ(::mkfifo((a.path() / "x" / "pipe").c_str(), 0600), 0);
    fs::create_directory_symlink(outside.path(), a.path() / "x" / "outside");
    fs::create_directory_symlink(outside.path() / "sub", a.path() / "sub-link");
    fs::create_symlink(outside.path() / "keep.txt", a.path() / "file-link");
    fs::create_symlink(a.path() / "missing", a.path() / "dangling");
    // A removal that followed this link would come back to the folder it started from.
    fs::create_directory_symlink(a.path(), a.path() / "x" / "y" / "loop");
    gone = a.path();
  }
  // symlink_status does not follow links, so even a dangling link left at this path would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(gone)));
  EXPECT_TRUE(fs::exists(outside.path() / "keep.txt"));
  EXPECT_TRUE(fs::exists(outside.path() / "sub" / "deep.txt"));
}

}  // namespace
}  // namespace lumaquill::testing
