/*
 * Checks that read_regular_file returns whole files within a limit and gives a precise reason for
 * refusing anything else. One table covers both, since outcome() turns a result into plain text; a
 * second read, into a byte vector, shows that a file reporting no size is still read in full when
 * the limit allows it.
 */
#include "platform/files/regular_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "temp_folder.h"

namespace lumaquill::platform {
namespace {

namespace fs = std::filesystem;

std::string outcome(const Result<std::string>& r) {
  if (!r) return "error: " + r.error();
  return *r;
}

class RegularFileTest : public ::testing::Test {
 protected:
  fs::path file_with(const std::string& name, std::string_view content) {
    return testing::write_file(dir_ / name, content);
  }

  testing::TempFolder folder_{"lq-regular"};
  const fs::path dir_ = folder_.path();
};

TEST_F(RegularFileTest, ReadsWholeRegularFilesUpToTheLimitAndRefusesTheRest) {
  // Nobody writes to this pipe, so a reader that opened it in the ordinary blocking way would hang
  // here and not fail.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const fs::path sparse = file_with("sparse", "");
  // The shift needs the 64-bit type: a plain 1 << 40 would overflow an int.
  fs::resize_file(sparse, std::uint64_t{1} << 40);  // reports a terabyte, holds nothing
  // The limit is inclusive: "hello" has 5 bytes and passes a limit of 5, while "hello!" with 6 is
  // refused.
  struct Case {
    fs::path path;
    std::uint64_t max;
    std::string expected;  // the content, or "error: " and the refusal
  } cases[] = {
      {file_with("text", "hello"), 5, "hello"},
      {file_with("empty", ""), 5, ""},
      {file_with("over", "hello!"), 5, "error: the file is larger than 5 bytes"},
      {sparse, std::uint64_t{1} << 30, "error: the file is larger than 1 GiB"},
      {dir_, 5, "error: Is a directory"},
      {dir_ / "fifo", 5, "error: not a regular file but a named pipe"},
      {"/dev/zero", std::uint64_t{1} << 30, "error: not a regular file but a character device"},
      {dir_ / "missing", 5, "error: No such file or directory"},
      // Reports no size, as files of /proc do: the limit holds all the same.
      {"/proc/self/status", 16, "error: the file is larger than 16 bytes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(read_regular_file<std::string>(c.path, c.max)), c.expected) << c.path;
  }
  const auto status = read_regular_file<std::vector<std::uint8_t>>("/proc/self/status", 1 << 20);
  ASSERT_TRUE(status.has_value());
  // More than the 16 bytes at which the table's last row refuses the same file, so that refusal
  // was due.
  EXPECT_GT(status->size(), 16u);
}

}  // namespace
}  // namespace lumaquill::platform
