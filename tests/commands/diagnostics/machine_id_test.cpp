/*
 * Pins down how a machine id becomes a hwid: the lower-case hex SHA-256 of the id's bytes followed
 * by the salt's. The first tests hash bare strings; the fixture tests then write files and check
 * which of their bytes reach the hash. There the expected value comes from hwid_from itself, so
 * its check against a published digest carries the rest. The last two tests go through
 * machine_hwid, which finds its file by LQ_MACHINE_ID_FILE, so the variable is set before each
 * call.
 */
#include "commands/diagnostics/machine_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "scoped_env.h"
#include "temp_folder.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kGuid = "3d1219c7c4c5404aaa1f6d2a48adfda4";

bool is_lower_hex_64(const std::string& text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Folds success and failure into one string, so that a single EXPECT_EQ covers both and a mismatch
// prints the error text. The prefix cannot occur in a hex digest, so the two never compare equal
// by chance.
std::string hex_of(const Result<Hwid>& result) {
  return result ? result->hex : "error: " + result.error();
}

class MachineIdFileTest : public ::testing::Test {
 protected:
  // The counter gives each call a file of its own, so the files of one case table exist side by
  // side.
  fs::path file_with(std::string_view content) {
    return testing::write_file(dir_ / ("machine-id-" + std::to_string(count_++)), content);
  }

  testing::TempFolder folder_{"lq-hwid"};
  // Must stay below folder_: members are initialised in the order of their declaration.
  const fs::path dir_ = folder_.path();
  int count_ = 0;
};

TEST(HwidTest, IsTheSha256OfTheIdFollowedDirectlyByTheSalt) {
  // FIPS 180-2's example: SHA-256("abc").
  constexpr std::string_view kAbc =
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  // Three splits of the same three bytes give one digest, which rules out a separator or a length
  // between id and salt.
  EXPECT_EQ(hwid_from("abc", ""), kAbc);
  EXPECT_EQ(hwid_from("ab", "c"), kAbc);
  EXPECT_EQ(hwid_from("", "abc"), kAbc);
}

TEST(HwidTest, ChangesWithTheIdItsCaseAndTheSalt) {
  const std::string base = hwid_from(kGuid, hwid_salt());
  EXPECT_TRUE(is_lower_hex_64(base)) << base;
  EXPECT_EQ(hwid_from(kGuid, hwid_salt()), base);
  EXPECT_NE(hwid_from("3d1219c7c4c5404aaa1f6d2a48adfda5", hwid_salt()), base);
  // The same digits in capitals are another id: nothing folds the case before hashing.
  EXPECT_NE(hwid_from("3D1219C7C4C5404AAA1F6D2A48ADFDA4", hwid_salt()), base);
  EXPECT_NE(hwid_from(kGuid, std::string(64, '0')), base);
}

TEST(HwidTest, BuildSaltIsSixtyFourLowerCaseHexDigits) {
  EXPECT_TRUE(is_lower_hex_64(std::string(hwid_salt()))) << hwid_salt();
}

TEST_F(MachineIdFileTest, OnlyTheOneEndingLineFeedIsDropped) {
  const std::string salt(hwid_salt());
  struct Case {
    std::string_view content;
    std::string_view hashed_id;
  } cases[] = {
      {"3d1219c7c4c5404aaa1f6d2a48adfda4\n", kGuid},
      {"3d1219c7c4c5404aaa1f6d2a48adfda4", kGuid},
      {"3d1219c7c4c5404aaa1f6d2a48adfda4\n\n", "3d1219c7c4c5404aaa1f6d2a48adfda4\n"},
      {" 3d1219c7c4c5404aaa1f6d2a48adfda4\n", " 3d1219c7c4c5404aaa1f6d2a48adfda4"},
      {"3d1219c7c4c5404aaa1f6d2a48adfda4\r\n", "3d1219c7c4c5404aaa1f6d2a48adfda4\r"},
      {"3D1219C7C4C5404AAA1F6D2A48ADFDA4\n", "3D1219C7C4C5404AAA1F6D2A48ADFDA4"},
  };
  // Two line feeds at the end leave one in the hashed id, and "\r\n" leaves the "\r".
  for (const Case& c : cases) {
    EXPECT_EQ(hex_of(hwid_from_file(file_with(c.content), salt)), hwid_from(c.hashed_id, salt))
        << ::testing::PrintToString(std::string(c.content));
  }
}

// A lone line feed is dropped first, so that file counts as empty too.
TEST_F(MachineIdFileTest, UnreadableOrEmptyFileIsAnError) {
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {dir_ / "missing", "No such file or directory"},
      {dir_, "Is a directory"},
      {file_with(""), "the machine id is empty"},
      {file_with("\n"), "the machine id is empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex_of(hwid_from_file(c.path, hwid_salt())), "error: " + c.error) << c.path;
  }
}

TEST_F(MachineIdFileTest, OnlyASmallRegularFileIsRead) {
  const fs::path fifo = dir_ / "fifo";
  // Nobody ever writes to this pipe, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = dir_ / "huge";
  std::ofstream(huge) << kGuid;
  fs::resize_file(huge, 400'000'000);  // sparse: no disk is used
  // 4095 letters and the line feed make 4096 bytes, exactly 4 KiB: the largest file still read.
  const fs::path at_limit = file_with(std::string(4095, 'a') + "\n");
  struct Case {
    fs::path path;
    std::string error;  // empty: read
  } cases[] = {
      {fifo, "not a regular file but a named pipe"},
      {"/dev/zero", "not a regular file but a character device"},
      {huge, "the file is larger than 4 KiB"},
      {at_limit, ""},
  };
  for (const Case& c : cases) {
    testing::ScopedEnv env("LQ_MACHINE_ID_FILE", c.path.string());
    const std::string got = hex_of(machine_hwid());
    if (c.error.empty()) {
      EXPECT_EQ(got, hwid_from(std::string(4095, 'a'), hwid_salt())) << c.path;
    } else {
      EXPECT_EQ(got, "error: " + c.error) << c.path;
    }
  }
}

TEST_F(MachineIdFileTest, MachineHwidReadsTheOverrideFileEachTime) {
  const fs::path path = file_with("3d1219c7c4c5404aaa1f6d2a48adfda4\n");
  testing::ScopedEnv env("LQ_MACHINE_ID_FILE", path.string());
  const std::string first = hex_of(machine_hwid());
  EXPECT_EQ(first, hwid_from(kGuid, hwid_salt()));
  EXPECT_EQ(hex_of(machine_hwid()), first);

  // Nothing is cached: a removed file fails, and a restored one succeeds again.
  fs::remove(path);
  EXPECT_EQ(hex_of(machine_hwid()), "error: No such file or directory");
  std::ofstream(path) << "another-machine\n";
  EXPECT_EQ(hex_of(machine_hwid()), hwid_from("another-machine", hwid_salt()));
}

}  // namespace
}  // namespace lumaquill
