/*
 * Tests a log sink that keeps a single size-limited file, and the text layout of its lines. The
 * fixture gives each test its own folder and measures records with format_log_line, so the byte
 * limits follow the real layout. File sizes are read while the sink is still open, which needs
 * log() to have handed its bytes to the file on return.
 */
#include "shell/logging.h"

#include <gtest/gtest.h>
#include <spdlog/details/log_msg.h>

#include <filesystem>
#include <fstream>

namespace lumaquill::shell {
namespace {

namespace fs = std::filesystem;

class LogRotationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lq-log-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left; an old log here would
    // change the starting size.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "Lumaquill.log";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write_file_of(std::uintmax_t size) {
    std::ofstream out(path_, std::ios::binary);
    out << std::string(size, 'x');
  }

  static spdlog::details::log_msg record(const std::string& text) {
    // log_msg keeps only a view of its text, so the copy must outlive the call. There is one copy
    // for all records: use a record before making the next one.
    static std::string storage;
    storage = text;
    return spdlog::details::log_msg("lumaquill::test", spdlog::level::info, storage);
  }

  // The bytes one record of `text` takes in the file.
  static std::uintmax_t line_size(const std::string& text) {
    return format_log_line(record(text)).size();
  }

  fs::path dir_;
  fs::path path_;
};

TEST_F(LogRotationTest, FileAtOrOverTheLimitWhenOpenedStartsAnew) {
  constexpr std::uintmax_t kMax = 1000;
  for (std::uintmax_t existing : {kMax, kMax + 1, kMax * 3}) {
    write_file_of(existing);
    KeepOneFileSink sink(path_, kMax);
    // The limit is inclusive, so 1000 existing bytes are already too many, and the file is emptied
    // on opening, before a record arrives.
    EXPECT_EQ(fs::file_size(path_), 0u) << existing;
    sink.log(record("first"));
    EXPECT_EQ(fs::file_size(path_), line_size("first")) << existing;
  }
}

TEST_F(LogRotationTest, FileBelowTheLimitIsAppendedTo) {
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

TEST_F(LogRotationTest, OneRecordLargerThanTheLimitStillGetsWritten) {
  // The limit decides when to start over, not whether to write: 200 characters go whole into a
  // file limited to 50 bytes.
  KeepOneFileSink sink(path_, 50);
  const std::string big(200, 'y');
  sink.log(record(big));
  EXPECT_EQ(fs::file_size(path_), line_size(big));
  sink.log(record("small"));  // the oversized file is replaced, not appended to
  EXPECT_EQ(fs::file_size(path_), line_size("small"));
}

TEST(LogLineTest, LayoutAndLevels) {
  const std::string text = "hello";
  spdlog::details::log_msg msg("lumaquill::video::recorder", spdlog::level::warn, text);
  const std::string line = format_log_line(msg);
  // "[YYYY-MM-DD][HH:MM:SS][target][LEVEL] message\n"
  EXPECT_TRUE(line.ends_with("][lumaquill::video::recorder][WARN] hello\n")) << line;
  EXPECT_EQ(line[0], '[');
  // The bracketed date takes 12 characters, indexes 0 to 11, so its closing bracket and the next
  // opening one sit at 11 and 12.
  EXPECT_EQ(line.substr(11, 2), "][");

  struct Case {
    spdlog::level::level_enum level;
    const char* name;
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
  // 0xFF cannot occur in UTF-8, and 0xC3 needs a continuation byte but meets a space, so each
  // becomes its own U+FFFD.
  const std::string text = "ok \xFF\xC3 end";
  spdlog::details::log_msg msg("t", spdlog::level::info, text);
  EXPECT_TRUE(format_log_line(msg).ends_with("ok \xEF\xBF\xBD\xEF\xBF\xBD end\n"));
}

}  // namespace
}  // namespace lumaquill::shell
