/*
 * Tests the log from the formatted line up to the installed logger. The sink tests compare file
 * sizes around a byte limit, using the formatter itself to work out how long a record is. The
 * install tests replace spdlog's default logger, capture standard output and collect the lines
 * meant for pages, both with a usable log file and with one that cannot be created. The last tests
 * check the line layout, the level mapping and the handling of broken UTF-8.
 */
#include "shell/core/logging.h"

#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace lumaquill::shell {
namespace {

namespace fs = std::filesystem;

// Gives each test a temporary folder of its own. The members are initialised in declaration order,
// so folder_ must stay before dir_, and dir_ before path_.
class LogRotationTest : public ::testing::Test {
 protected:
  void write_file_of(std::uintmax_t size) {
    lumaquill::testing::write_file(path_, std::string(size, 'x'));
  }

  static spdlog::details::log_msg record(const std::string& text) {
    // A log_msg refers to its text without copying it, so the text lives in a static string. The
    // next call overwrites it, so use one record before making another.
    static std::string storage;
    storage = text;
    return spdlog::details::log_msg("lumaquill::test", spdlog::level::info, storage);
  }

  // The bytes one record of `text` takes in the file.
  static std::uintmax_t line_size(const std::string& text) {
    // The time stamp has a fixed width, so a record formatted here is as long as the same text
    // written by the sink at another moment.
    return format_log_line(record(text)).size();
  }

  lumaquill::testing::TempFolder folder_{"lq-log"};
  const fs::path dir_ = folder_.path();
  const fs::path path_ = dir_ / "Lumaquill.log";
};

TEST_F(LogRotationTest, FileAtOrOverTheLimitWhenOpenedStartsAnew) {
  constexpr std::uintmax_t kMax = 1000;
  for (std::uintmax_t existing : {kMax, kMax + 1, kMax * 3}) {
    write_file_of(existing);
    KeepOneFileSink sink(path_, kMax);
    // The size is already 0 before anything is logged, so it is opening the sink that empties the
    // file. A file of exactly 1000 bytes counts as full.
    EXPECT_EQ(fs::file_size(path_), 0u) << existing;
    sink.log(record("first"));
    EXPECT_EQ(fs::file_size(path_), line_size("first")) << existing;
  }
}

TEST_F(LogRotationTest, FileBelowTheLimitIsAppendedTo) {
  // One byte below the limit is enough for the old content to survive opening.
  write_file_of(999);
  KeepOneFileSink sink(path_, 1000);
  EXPECT_EQ(fs::file_size(path_), 999u);
}

TEST_F(LogRotationTest, RecordThatWouldPassTheLimitStartsANewFile) {
  const std::uintmax_t one = line_size("abc");
  // Room for exactly two records: the second fills the file to the limit, the third restarts it.
  const std::uintmax_t max = 2 * one;
  KeepOneFileSink sink(path_, max);
  sink.log(record("abc"));
  sink.log(record("abc"));
  EXPECT_EQ(fs::file_size(path_), max);
  sink.log(record("abc"));
  EXPECT_EQ(fs::file_size(path_), one);
  // No older files are kept.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}

// A record over the limit is written whole, neither cut nor dropped, because a new file would not
// make it fit either.
TEST_F(LogRotationTest, OneRecordLargerThanTheLimitStillGetsWritten) {
  KeepOneFileSink sink(path_, 50);
  const std::string big(200, 'y');
  sink.log(record(big));
  EXPECT_EQ(fs::file_size(path_), line_size(big));
  sink.log(record("small"));  // the oversized file is replaced, not appended to
  EXPECT_EQ(fs::file_size(path_), line_size("small"));
}

// The installed logger is the process's default: each case puts back the one it found.
class LogInstallTest : public LogRotationTest {
 protected:
  void SetUp() override {
    LogRotationTest::SetUp();
    previous_ = spdlog::default_logger();
  }
  void TearDown() override {
    // drop_all also clears the default logger, so the previous one has to be set after it, not
    // before.
    spdlog::drop_all();
    spdlog::set_default_logger(previous_);
  }

  LogSettings settings(fs::path folder) const {
    LogSettings s;
    s.folder = std::move(folder);
    s.file_name = "Lumaquill.log";
    return s;
  }

  std::shared_ptr<spdlog::logger> previous_;
};

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each case puts something in the way of the log file. Install must then return an error, yet
// leave a logger that writes to standard output and to the page callback.
TEST_F(LogInstallTest, WithoutALogFileStandardOutputAndPagesStillLogAndSayWhyOnce) {
  struct Case {
    const char* name;
    std::function<fs::path(const fs::path&)> obstruct;  // returns the log folder to use
    const char* reason;
  } cases[] = {
      {"a file where the folder goes",
       [](const fs::path& dir) {
         std::ofstream(dir / "logs") << "x";
         return dir / "logs";
       },
       "cannot create the log folder"},
      {"a file where a parent folder goes",
       [](const fs::path& dir) {
         std::ofstream(dir / "data") << "x";
         return dir / "data" / "app" / "logs";
       },
       "cannot create the log folder"},
      {"a folder where the log file goes",
       [](const fs::path& dir) {
         fs::create_directories(dir / "logs" / "Lumaquill.log");
         return dir / "logs";
       },
       "cannot open log file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse the name "logs", first as a file and later as a folder, so each has to start
    // from an empty folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path folder = c.obstruct(dir_);
    std::vector<std::string> page_lines;

    ::testing::internal::CaptureStdout();
    // The warning is logged during install, so the capture has to begin before this call.
    const std::string missing =
        Logging::install(settings(folder), [&](int, const std::string& line) {
          page_lines.push_back(line);
        }).error();
    logger("lumaquill::test")->info("still here");
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_NE(missing.find(c.reason), std::string::npos) << missing;
    EXPECT_NE(missing.find(folder.string()), std::string::npos) << missing;
    EXPECT_EQ(count_of(out, "[WARN] logging without a log file: " + missing + "\n"), 1u) << out;
    EXPECT_EQ(count_of(out, "[lumaquill::test][INFO] still here\n"), 1u) << out;
    // The warning and the info record make two lines, in that order. Page lines come without the
    // newline that ends them on standard output.
    ASSERT_EQ(page_lines.size(), 2u);
    EXPECT_TRUE(page_lines[0].ends_with("[WARN] logging without a log file: " + missing));
    EXPECT_TRUE(page_lines[1].ends_with("[INFO] still here")) << page_lines[1];
  }
}

TEST_F(LogInstallTest, AWorkingLogFileGetsTheRecordsAndNoWarning) {
  // Neither "new" nor "logs" exists yet, so install has to create the whole path.
  const fs::path folder = dir_ / "new" / "logs";
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(Logging::install(settings(folder), [](int, const std::string&) {}).has_value());
  logger("lumaquill::test")->info("to the file");
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("without a log file"), std::string::npos) << out;
  // The file is read while the logger is still installed, so the record must have reached it
  // without a shutdown.
  std::ifstream in(folder / "Lumaquill.log");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(text.ends_with("[lumaquill::test][INFO] to the file\n")) << text;
}

TEST(LogLineTest, LayoutAndLevels) {
  const std::string text = "hello";
  spdlog::details::log_msg msg("lumaquill::video::recorder", spdlog::level::warn, text);
  const std::string line = format_log_line(msg);
  // "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message\n"
  EXPECT_TRUE(line.ends_with("][lumaquill::video::recorder][WARN] hello\n")) << line;
  EXPECT_EQ(line[0], '[');
  // "[YYYY-MM-DD]" takes indexes 0 to 11, so the date's closing bracket is at 11 and the time's
  // opening one at 12.
  EXPECT_EQ(line.substr(11, 2), "][");

  struct Case {
    spdlog::level::level_enum level;
    const char* name;
    // The number webview_level must return, rising with severity from 1 for trace to 5 for error.
    int webview;
  } cases[] = {{spdlog::level::trace, "[TRACE]", 1},
               {spdlog::level::debug, "[DEBUG]", 2},
               {spdlog::level::info, "[INFO]", 3},
               {spdlog::level::warn, "[WARN]", 4},
               {spdlog::level::err, "[ERROR]", 5}};
  for (const Case& c : cases) {
    spdlog::details::log_msg m("t", c.level, text);
    EXPECT_NE(format_log_line(m).find(c.name), std::string::npos) << c.name;
    EXPECT_EQ(webview_level(c.level), c.webview);
  }
}

TEST(LogLineTest, InvalidUtf8BecomesReplacementCharacters) {
  // 0xFF is not valid anywhere in UTF-8, and 0xC3 needs a continuation byte but is followed by a
  // space. Each becomes its own U+FFFD, bytes EF BF BD, and the space is kept.
  const std::string text = "ok \xFF\xC3 end";
  spdlog::details::log_msg msg("t", spdlog::level::info, text);
  EXPECT_TRUE(format_log_line(msg).ends_with("ok \xEF\xBF\xBD\xEF\xBF\xBD end\n"));
}

}  // namespace
}  // namespace lumaquill::shell
