/*
 * Tests serving local files to the page in two steps. plan_asset_request checks method, scope and
 * range and fixes the status, headers and byte span; read_planned_bytes then fetches the bytes and
 * corrects the plan if the file has become too short for it. Some tests change the file system
 * between or during these steps, because the answer must fit the file that was opened, not what
 * its path names later.
 */
#include "shell/web/asset_protocol.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/files/link_swap_fixture.h"
#include "temp_folder.h"

namespace lumaquill::shell {
namespace {

namespace fs = std::filesystem;
using platform::PathScope;

TEST(RangeTest, SingleRanges) {
  struct Case {
    const char* header;
    std::uint64_t size;
    bool has_range;
    bool unsatisfiable;
    std::uint64_t first, length;
  } cases[] = {
      {"bytes=0-9", 100, true, false, 0, 10},
      {"bytes=10-", 100, true, false, 10, 90},
      {"bytes=90-200", 100, true, false, 90, 10},  // clamped to the end
      {"bytes=-5", 100, true, false, 95, 5},       // suffix
      {"bytes=-500", 100, true, false, 0, 100},
      {"bytes=100-", 100, false, true, 0, 0},  // past the end
      {"bytes=-0", 100, false, true, 0, 0},
      {"bytes=5-2", 100, false, false, 0, 0},      // malformed: whole file
      {"bytes=0-1,5-6", 100, false, false, 0, 0},  // several ranges: whole file
      {"items=0-1", 100, false, false, 0, 0},
      {"bytes=x-1", 100, false, false, 0, 0},
      {"bytes=0-", 0, false, true, 0, 0},
  };
  // Three results are possible: a range, unsatisfiable, or neither, which means the whole file.
  // With 100 bytes "-5" starts at 100 - 5 = 95, and "90-200" ends at byte 99 for a length of 10.
  // An empty file cannot satisfy even "0-".
  for (const Case& c : cases) {
    const RangeRequest r = parse_range(c.header, c.size);
    EXPECT_EQ(r.range.has_value(), c.has_range) << c.header;
    EXPECT_EQ(r.unsatisfiable, c.unsatisfiable) << c.header;
    if (r.range) {
      EXPECT_EQ(r.range->first, c.first) << c.header;
      EXPECT_EQ(r.range->length, c.length) << c.header;
    }
  }
}

TEST(AssetPathTest, EncodedAndPlainForms) {
  // The encoded form carries the path's own leading slash as %2F after the URL's slash; the plain
  // form has just one slash, and the result is absolute all the same.
  EXPECT_EQ(asset_path_from_url_path("/%2Fhome%2Fu%2Fa%20b.mp4"), "/home/u/a b.mp4");
  EXPECT_EQ(asset_path_from_url_path("/home/u/a.mp4"), "/home/u/a.mp4");
}

class AssetPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "private");
    std::ofstream(dir_ / "clip.webm") << "0123456789";
    std::ofstream(dir_ / "private" / "key") << "k";
  }
  std::string url(const fs::path& p) const { return "/" + p.string(); }
  const std::string& header(const AssetPlan& plan, const std::string& name) {
    for (const auto& [k, v] : plan.headers) {
      if (k == name) return v;
    }
    // Static, because the function returns a reference and a missing header needs an empty string
    // that outlives the call.
    static const std::string none;
    return none;
  }

  lumaquill::testing::TempFolder folder_{"lq-asset"};
  // Must be declared after folder_, from which it is initialised.
  const fs::path dir_ = folder_.path();
};

TEST_F(AssetPlanTest, WholeFileRangeHeadAndRefusals) {
  const PathScope scope({"**"}, {(dir_ / "private").string() + "/**"});
  const char* origin = "lumaquill://localhost";

  AssetPlan whole = plan_asset_request("GET", url(dir_ / "clip.webm"), std::nullopt, scope, origin);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.length, 10u);
  EXPECT_EQ(header(whole, "Content-Type"), "video/webm");
  EXPECT_EQ(header(whole, "Accept-Ranges"), "bytes");
  EXPECT_EQ(header(whole, "Access-Control-Allow-Origin"), origin);
  // The engine's caches keep the UI's files, never a local file's answer.
  EXPECT_EQ(header(whole, "Cache-Control"), "no-store");

  // Both ends of a range count, so 3-4 is 4 - 3 + 1 = 2 bytes from offset 3; the 10 after the
  // slash is the size of the whole file.
  AssetPlan part = plan_asset_request("GET", url(dir_ / "clip.webm"), "bytes=3-4", scope, origin);
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.offset, 3u);
  EXPECT_EQ(part.length, 2u);
  EXPECT_EQ(header(part, "Content-Range"), "bytes 3-4/10");
  EXPECT_EQ(header(part, "Content-Length"), "2");
  EXPECT_EQ(header(part, "Cache-Control"), "no-store");

  AssetPlan head = plan_asset_request("HEAD", url(dir_ / "clip.webm"), std::nullopt, scope, origin);
  EXPECT_EQ(head.status, 200);
  EXPECT_FALSE(head.send_body);
  EXPECT_EQ(header(head, "Content-Length"), "10");

  AssetPlan past = plan_asset_request("GET", url(dir_ / "clip.webm"), "bytes=10-", scope, origin);
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(header(past, "Content-Range"), "bytes */10");

  struct Refusal {
    std::string method;
    fs::path path;
    int status;
  } refusals[] = {
      {"GET", dir_ / "private" / "key", 403},
      {"GET", dir_ / "private" / ".." / "private" / "key", 403},
      {"GET", dir_ / "missing", 404},
      {"GET", dir_, 404},  // a folder is not served
      {"POST", dir_ / "clip.webm", 405},
  };
  for (const Refusal& r : refusals) {
    AssetPlan plan = plan_asset_request(r.method, url(r.path), std::nullopt, scope, origin);
    EXPECT_EQ(plan.status, r.status) << r.path;
    EXPECT_FALSE(plan.send_body) << r.path;
    EXPECT_FALSE(plan.error.empty()) << r.path;
  }
}

TEST_F(AssetPlanTest, ServesOnlyRegularFilesFromWhatWasOpened) {
  const PathScope scope({"**"}, {(dir_ / "private").string() + "/**"});
  // Opening a pipe for reading normally waits for a writer; there is none here, so a plain
  // blocking open would hang the test.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  fs::create_symlink(dir_ / "clip.webm", dir_ / "alias.webm");
  // The link itself lies outside the denied folder but its target is inside: the scope applies to
  // the target, which gives 403.
  fs::create_symlink(dir_ / "private" / "key", dir_ / "key-link");
  struct Case {
    fs::path path;
    int status;
  } cases[] = {
      {dir_ / "pipe", 404},
      {"/dev/zero", 404},
      {dir_ / "key-link", 403},
      {dir_ / "private" / "missing", 403},  // says nothing of what the denied folder holds
      {dir_ / "alias.webm", 206},
  };
  for (const Case& c : cases) {
    AssetPlan plan = plan_asset_request("GET", url(c.path), "bytes=2-5", scope, "o");
    EXPECT_EQ(plan.status, c.status) << c.path;
    if (plan.status != 206) continue;
    const auto bytes = read_planned_bytes(plan);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "2345");
  }
}

// A file cut short between the plan and the read: the answer says what it holds, never the
// planned length, which would leave the page waiting for bytes that do not come.
TEST_F(AssetPlanTest, AFileThatShrankIsAnsweredAsItIs) {
  const PathScope scope({"**"}, {});
  const struct {
    const char* range;
    off_t cut_to;
    int status;
    std::string body;
    std::string length;
    std::string content_range;
  } cases[] = {
      {"bytes=2-7", 5, 206, "234", "3", "bytes 2-4/5"},
      {"bytes=2-7", 8, 206, "234567", "6", "bytes 2-7/10"},  // still whole: as planned
      {"bytes=6-8", 2, 416, "", "0", "bytes */2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range + std::string(" of a file cut to ") + std::to_string(c.cut_to));
    // Restores all ten bytes, as the previous round cut the file. The temporary stream closes at
    // the end of the statement, so the data is in place before the plan is made.
    std::ofstream(dir_ / "clip.webm") << "0123456789";
    AssetPlan plan = plan_asset_request("GET", url(dir_ / "clip.webm"), c.range, scope, "o");
    ASSERT_EQ(plan.status, 206);
    ASSERT_EQ(::truncate((dir_ / "clip.webm").c_str(), c.cut_to), 0);
    // Reading also corrects the plan. Cut to 5, the span 2-7 holds bytes 2 to 4: length 3 and a
    // new total of 5. Cut to 8, the span is still complete and the planned total of 10 stays. Cut
    // to 2, the start at 6 is gone and 206 becomes 416.
    const auto bytes = read_planned_bytes(plan);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.body);
    EXPECT_EQ(plan.status, c.status);
    EXPECT_EQ(plan.length, c.body.size());
    EXPECT_EQ(header(plan, "Content-Length"), c.length);
    EXPECT_EQ(header(plan, "Content-Range"), c.content_range);
  }
}

using AssetRaceTest = platform::testing_support::LinkSwapTest;

TEST_F(AssetRaceTest, ALinkSwappedInDuringARequestServesNothingOutOfScope) {
  const std::string url = "/" + (allowed_ / "race" / "id_rsa").string();
  start_swapping();
  // Whether a swap falls inside a request is a matter of chance, hence the many rounds. A round
  // may be refused or may serve an allowed file; what it must not do is return the secret.
  for (int round = 0; round < 2000; ++round) {
    AssetPlan plan = plan_asset_request("GET", url, std::nullopt, scope_, "lumaquill://localhost");
    if (plan.status != 200) continue;
    const std::vector<std::uint8_t> bytes = read_planned_bytes(plan);
    const std::string body(bytes.begin(), bytes.end());
    ASSERT_EQ(body.find(kSecret), std::string::npos) << "round " << round;
  }
  // Requires a positive result, so that a run in which the link never moved does not pass.
  EXPECT_GT(stop_swapping(), 0);
}

}  // namespace
}  // namespace lumaquill::shell
