#include "shell/desktop/opener.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "scoped_env.h"
#include "shell/web/web_process_environment.h"
#include "temp_folder.h"

namespace lumaquill::shell {
namespace {

namespace fs = std::filesystem;

TEST(OpenerLaunchTest, TheTestLogRecordsInsteadOfLaunching) {
  const testing::TempFolder temp("lq-opener");
  const fs::path log = temp.path() / "opener.log";
  testing::ScopedEnv test_run("LQ_TEST_CONTROL", "/nonexistent.sock");
  testing::ScopedEnv hook("LQ_TEST_OPENER_LOG", log.string());
  // Nothing on PATH: had anything been started, the calls would fail.
  testing::ScopedEnv path("PATH", "/nonexistent");
  EXPECT_TRUE(open_url_with_desktop("https://example.com/?q=\"x\"").has_value());
  EXPECT_TRUE(open_folder_with_desktop("/tmp/some folder").has_value());
  std::string reveal_error = "not called";
  reveal_items_with_desktop({"/tmp/a.mp4", "/tmp/b.png"}, [&](Result<void> revealed) {
    reveal_error = revealed ? "" : "failed: " + revealed.error();
  });
  EXPECT_EQ(reveal_error, "");

  std::ifstream in(log);
  std::vector<nlohmann::json> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  EXPECT_EQ(lines, (std::vector<nlohmann::json>{
                       {{"kind", "url"}, {"target", "https://example.com/?q=\"x\""}},
                       {{"kind", "folder"}, {"target", "/tmp/some folder"}},
                       {{"kind", "reveal"}, {"target", {"/tmp/a.mp4", "/tmp/b.png"}}},
                   }));
}

TEST(OpenerLaunchTest, OutsideTestRunsTheLogIsIgnoredAndAMissingOpenerReported) {
  const testing::TempFolder temp("lq-opener");
  const fs::path log = temp.path() / "opener.log";
  testing::ScopedEnv test_run("LQ_TEST_CONTROL", std::nullopt);
  testing::ScopedEnv hook("LQ_TEST_OPENER_LOG", log.string());
  testing::ScopedEnv path("PATH", "/nonexistent");
  EXPECT_NE(open_url_with_desktop("https://example.com").error(), "");
  EXPECT_FALSE(fs::exists(log));
}

// A stand-in xdg-open that reports how it was started, then waits to be released. It reads its
// own signal mask with shell builtins: a command it ran would read the mask the shell sets while
// it starts that command (dash blocks every signal around its vfork), not the one it was given.
TEST(OpenerLaunchTest, TheOpenerRunsDetachedWithItsArgumentVerbatim) {
  using namespace std::chrono_literals;
  const testing::TempFolder temp("lq-launch");
  const fs::path dir = temp.path();
  fs::create_directories(dir / "bin");
  const fs::path report = dir / "report", release = dir / "release";
  {
    std::ofstream script(dir / "bin" / "xdg-open");
    script << "#!/bin/sh\n"
              "sid=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4)\n"
              "ppid=$(sed 's/.*) //' /proc/$$/stat | cut -d' ' -f2)\n"
              "leak=no; [ -e /proc/$$/fd/$LQ_LEAK_FD ] && leak=yes\n"
              "in=$(readlink /proc/$$/fd/0) out=$(readlink /proc/$$/fd/1)\n"
              "{ printf '%s\\n' \"pid=$$\" \"args=$#|$1\" \"in=$in\" \"out=$out\" \"leak=$leak\" "
              "\"own_session=$([ \"$sid\" = $$ ] && echo yes || echo no)\" "
              "\"our_child=$([ \"$ppid\" = \"$LQ_PARENT\" ] && echo yes || echo no)\" "
              "\"tunables=${GLIBC_TUNABLES-unset}\" \"ranks=${GST_PLUGIN_FEATURE_RANK-unset}\" "
              "\"marker=${LQ_WEB_PROCESS_SETTINGS-unset}\"; "
              "while IFS= read -r l; do case $l in SigBlk:*|SigIgn:*) printf '%s\\n' \"$l\";; "
              "esac; done < /proc/$$/status; } > \"$LQ_REPORT.tmp\"\n"
              "mv \"$LQ_REPORT.tmp\" \"$LQ_REPORT\"\n"
              "i=0; while [ ! -e \"$LQ_RELEASE\" ] && [ $i -lt 250 ]; do sleep 0.02; i=$((i+1)); "
              "done\n";
  }
  fs::permissions(dir / "bin" / "xdg-open", fs::perms::owner_all);
  int leak[2];
  ASSERT_EQ(::pipe(leak), 0);  // without close-on-exec, as careless code would open it
  // What we ignore or block must not carry over into the opener.
  struct sigaction ignore {
  }, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);

  testing::ScopedEnv hook("LQ_TEST_OPENER_LOG", std::nullopt);
  testing::ScopedEnv path("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  testing::ScopedEnv leak_fd("LQ_LEAK_FD", std::to_string(leak[1]));
  testing::ScopedEnv parent("LQ_PARENT", std::to_string(::getpid()));
  testing::ScopedEnv report_env("LQ_REPORT", report.string());
  testing::ScopedEnv release_env("LQ_RELEASE", release.string());
  // What the program set for the engine's web processes stays out of the desktop's programs.
  testing::ScopedEnv tunables("GLIBC_TUNABLES", std::nullopt);
  testing::ScopedEnv ranks("GST_PLUGIN_FEATURE_RANK", "vaapih264dec:NONE");
  testing::ScopedEnv dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", std::nullopt);
  testing::ScopedEnv mixer("WEBKIT_GST_ENABLE_AUDIO_MIXER", std::nullopt);
  testing::ScopedEnv marker("LQ_WEB_PROCESS_SETTINGS", std::nullopt);
  tune_web_process_environment();

  // Shell syntax in the URL must reach the opener as one plain argument.
  const std::string url = "https://example.com/?a=1;touch%20x&b=$(id)'`x`";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(open_url_with_desktop(url).has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);  // not waiting for the opener
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);

  for (auto end = start + 5s; !fs::exists(report) && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
  }
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  std::string started = text.str();
  ASSERT_TRUE(started.starts_with("pid=")) << started;
  const std::string pid = started.substr(4, started.find('\n') - 4);
  started.erase(0, started.find('\n') + 1);
  EXPECT_EQ(started, "args=1|" + url +
                         "\n"
                         "in=/dev/null\n"
                         "out=/dev/null\n"
                         "leak=no\n"
                         "own_session=yes\n"
                         "our_child=no\n"
                         "tunables=unset\n"
                         "ranks=vaapih264dec:NONE\n"
                         "marker=unset\n"
                         "SigBlk:\t0000000000000000\n"
                         "SigIgn:\t0000000000000000\n");
  // Not our child, so nothing of ours has to collect it; released, it is gone from /proc.
  std::ofstream(release).put('x');
  for (auto end = std::chrono::steady_clock::now() + 5s;
       fs::exists("/proc/" + pid) && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(fs::exists("/proc/" + pid)) << "pid " << pid;
  ::close(leak[0]);
  ::close(leak[1]);
}

}  // namespace
}  // namespace lumaquill::shell
