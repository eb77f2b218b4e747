/*
 * Drives open_folder down its three paths: logging the command line instead of starting it,
 * failing to start because no opener is found, and really starting a shell script that is named
 * xdg-open. Each test gets its own scratch folder, and its bin folder is the first entry of PATH,
 * so the desktop's own opener is not the one found. The environment must be set before open_folder
 * is called, since the hook, the search path and the script's settings all travel through it.
 * Script and test then talk through files: the script publishes a report, the test polls for it
 * and creates a release file that lets the script end.
 */
#include "platform/desktop/open_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "scoped_env.h"

namespace lumaquill::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// comparison and not as an exception.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Polls every 20 ms. The last call after the loop gives the condition one more chance when the
// time ran out during a sleep, and means that even a limit of zero tests it once.
template <class Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = 5000ms) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    if (done()) return true;
  }
  return done();
}

class OpenFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lq-open-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a crashed earlier run may have left a folder of this name, and
    // its old report would end the wait too early. Removing a path that does not exist is no
    // error.
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "bin");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(OpenFolderTest, TestHookRecordsTheCommandLineInsteadOfRunningIt) {
  const fs::path log = dir_ / "opener.log";
  testing::ScopedEnv hook("LQ_TEST_OPENER_LOG", log.string());
  // No opener on PATH: were it run, the call would fail.
  testing::ScopedEnv path("PATH", (dir_ / "bin").string());
  EXPECT_EQ(open_folder("/tmp/logs"), "");
  // The quotes come out escaped as in JSON, and the byte FF, which is never valid UTF-8, becomes
  // the replacement character U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(open_folder("/home/a b/\"q\"/\xFF"), "");
  EXPECT_EQ(slurp(log),
            "[\"xdg-open\",\"/tmp/logs\"]\n"
            "[\"xdg-open\",\"/home/a b/\\\"q\\\"/\xEF\xBF\xBD\"]\n");

  // The log's parent folder does not exist, so the log cannot be created, and that failure comes
  // back as the call's own error text.
  testing::ScopedEnv unwritable("LQ_TEST_OPENER_LOG", (dir_ / "missing" / "opener.log").string());
  EXPECT_EQ(open_folder("/tmp/logs"), "No such file or directory");
}

TEST_F(OpenFolderTest, MissingOpenerIsTheStartError) {
  testing::ScopedEnv hook("LQ_TEST_OPENER_LOG", std::nullopt);
  testing::ScopedEnv path("PATH", (dir_ / "bin").string());
  // SetUp leaves bin empty, so the search along PATH finds no xdg-open.
  EXPECT_EQ(open_folder(dir_), "No such file or directory");
}

// A stand-in opener that records how it was started, then waits to be released.
TEST_F(OpenFolderTest, OpenerRunsDetachedWithoutOurDescriptorsAndIsCollected) {
  const fs::path report = dir_ / "report";
  const fs::path release = dir_ / "release";
  {
    // The inner scope closes the stream before the script is started: its text is flushed by then,
    // and Linux refuses to execute a file that is still open for writing.
    std::ofstream script(dir_ / "bin" / "xdg-open");
    // The script reads its own streams and session from /proc. Cutting the stat line up to ") "
    // drops the pid and the name, which leaves the session id as the fourth field. The report is
    // written under a temporary name and then renamed, so the polling test cannot read half of it.
    // The final loop gives up after 250 sleeps of 0.02 s, about 5 s, so a failed test does not
    // leave the script running for good.
    script << "#!/bin/sh\n"
              "in=$(readlink /proc/$$/fd/0) out=$(readlink /proc/$$/fd/1)"
              " err=$(readlink /proc/$$/fd/2)\n"
              "leak=no; [ -e /proc/$$/fd/$LQ_LEAK_FD ] && leak=yes\n"
              "sid=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4)\n"
              "printf 'pid=%s\\nargs=%s|%s\\nstreams=%s %s %s\\nleak=%s\\nown_session=%s\\n' $$ "
              "\"$#\" \"$1\""
              " \"$in\" \"$out\" \"$err\" \"$leak\" \"$([ \"$sid\" = $$ ] && echo yes || echo no)\""
              " > \"$LQ_REPORT.tmp\"\n"
              "mv \"$LQ_REPORT.tmp\" \"$LQ_REPORT\"\n"
              "i=0; while [ ! -e \"$LQ_RELEASE\" ] && [ $i -lt 250 ]; do sleep 0.02; i=$((i+1)); "
              "done\n";
  }
  fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);

  // A descriptor opened the careless way, without close-on-exec.
  int leak[2];
  ASSERT_EQ(::pipe(leak), 0);
  testing::ScopedEnv hook("LQ_TEST_OPENER_LOG", std::nullopt);
  // The scratch bin comes first so that its xdg-open wins; the system folders stay because the
  // script needs readlink, sed, cut, mv and sleep.
  testing::ScopedEnv path("PATH", (dir_ / "bin").string() + ":/usr/bin:/bin");
  // Tells the script which descriptor number to look for in its own /proc entry.
  testing::ScopedEnv leak_fd("LQ_LEAK_FD", std::to_string(leak[1]));
  testing::ScopedEnv report_env("LQ_REPORT", report.string());
  testing::ScopedEnv release_env("LQ_RELEASE", release.string());

  const fs::path folder = dir_ / "a folder";  // need not exist
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(open_folder(folder), "");
  // The opener waits for the release, so returning at all shows that we did not wait for it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

  ASSERT_TRUE(eventually([&] { return fs::exists(report); }));
  std::string started = slurp(report);
  ASSERT_TRUE(started.starts_with("pid=")) << started;
  // Skips the four characters of "pid=": for "pid=4321" the newline is at 8, so 8 - 4 = 4
  // characters remain, "4321".
  const std::string pid = started.substr(4, started.find('\n') - 4);
  // The pid differs from run to run, so its line is cut off and the rest can be compared with a
  // fixed text.
  started.erase(0, started.find('\n') + 1);
  EXPECT_EQ(started, "args=1|" + folder.string() +
                         "\n"
                         "streams=/dev/null /dev/null /dev/null\n"
                         "leak=no\n"
                         "own_session=yes\n");
  // Once released it ends; collected, it leaves no zombie behind in /proc.
  std::ofstream(release).put('x');
  EXPECT_TRUE(eventually([&] { return !fs::exists("/proc/" + pid); })) << "pid " << pid;
  ::close(leak[0]);
  ::close(leak[1]);
}

}  // namespace
}  // namespace lumaquill::platform
