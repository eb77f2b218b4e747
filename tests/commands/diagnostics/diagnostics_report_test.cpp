/*
 * Checks the diagnostics report in three layers: building its text from prepared facts, reading
 * log files out of a folder, and writing the finished report to disk. The text tests feed fixed
 * facts to the builder and compare the result with stored fixture files byte for byte. The folder
 * tests work on real files in a temporary folder that the fixture owns, so the error texts they
 * expect are those of the operating system. The writer tests pass in a callback that supplies the
 * facts, which lets them observe when it runs.
 */
#include "commands/diagnostics/diagnostics_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/audio/audio_devices.h"
#include "temp_folder.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;
using platform::AudioConfig;
using platform::AudioDevice;
using platform::AudioDeviceSnapshot;
using testing::write_file;

// Binary mode keeps line endings and other bytes as stored, which the exact comparisons need. A
// file that cannot be opened yields an empty string, so a missing fixture shows up as a text
// mismatch.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string golden(std::string_view name) {
  return slurp(fs::path(LQ_TEST_FIXTURES) / "diagnostics" / name);
}

// The audio snapshot goes through the real describe_audio_devices, so the golden comparisons cover
// its wording as well as the report layout.
DiagnosticsFacts facts_with(std::string engine, std::int64_t seconds,
                            const AudioDeviceSnapshot& audio, LogSection logs) {
  return DiagnosticsFacts{.app_version = "1.7.8",
                          .os_family = "linux",
                          .architecture = "x86_64",
                          .web_engine_version = std::move(engine),
                          .generated_unix_seconds = seconds,
                          .audio_lines = platform::describe_audio_devices(audio),
                          .logs = std::move(logs)};
}

TEST(DiagnosticsTextTest, MatchesTheGoldenReports) {
  const std::string logs = "/home/ada/.local/share/com.lumaquill.app/logs/";
  const AudioConfig f32{"f32", 48000, 2};

  // Covers the mixed case: a working output, a default input with neither name nor configuration,
  // and a list whose entries hold a configuration, an error text, or a configuration without a
  // name.
  AudioDeviceSnapshot full;
  full.host = "PulseAudio (pulseaudio 16.1)";
  full.default_output = AudioDevice{"lq_out.monitor", f32};
  full.default_input = AudioDevice{std::nullopt, std::string("No such entity")};
  full.inputs = std::vector<AudioDevice>{
      {"lq_out.monitor", f32},
      {"lq_mic", std::string("invalid sample format, rate or channel count")},
      {std::nullopt, AudioConfig{"u8", 8000, 1}},
  };
  // One log ends with a line feed, one stops without it and one could not be read, so the golden
  // file fixes how each is separated from what follows.
  LogSection three_logs;
  three_logs.files = {
      {logs + "Lumaquill.log", std::string("[2023-11-14][22:13:20][lumaquill][INFO] started\n")},
      {logs + "old.log", std::string("cut short by a crash")},
      {logs + "zz.log", UnreadableLog{"stream did not contain valid UTF-8"}},
  };
  LogSection denied;
  denied.folder_error = "Permission denied";

  // Here inputs holds an error string instead of a list, unlike mic_only below, where the listing
  // succeeded but found no devices.
  AudioDeviceSnapshot no_server;
  no_server.host = "PulseAudio";
  no_server.inputs = std::string("Connection refused");
  // The empty LogSection has neither files nor a folder error, which is a different case from the
  // denied folder.
  DiagnosticsFacts no_logs = facts_with("unknown", 0, no_server, {});
  no_logs.architecture = "aarch64";

  AudioDeviceSnapshot mic_only;
  mic_only.host = "PulseAudio (pulseaudio 16.1)";
  mic_only.default_input = AudioDevice{"lq_mic", AudioConfig{"i16", 44100, 1}};
  mic_only.inputs = std::vector<AudioDevice>{};

  const struct {
    std::string_view golden;
    DiagnosticsFacts facts;
  } cases[] = {
      {"report_logs.txt", facts_with("2.40.5", 1700000000, full, three_logs)},
      {"report_no_logs.txt", no_logs},
      {"report_folder_error.txt", facts_with("2.50.6", 1, mic_only, denied)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(build_diagnostics_text(c.facts), golden(c.golden)) << c.golden;
  }
}

// Fractions are dropped, so 1999 ms gives 1. Times before 1970 give 0: for -500 ms truncation
// alone would do, but -86,400,000 ms is a whole -86,400 seconds and needs the lower limit.
TEST(DiagnosticsTextTest, UnixSecondsAreWholeAndNeverNegative) {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  const struct {
    milliseconds since_epoch;
    std::int64_t seconds;
  } cases[] = {
      {milliseconds(0), 0},
      {milliseconds(1999), 1},
      {milliseconds(1'700'000'000'500), 1'700'000'000},
      {milliseconds(-500), 0},
      {milliseconds(-86'400'000), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unix_seconds(system_clock::time_point(c.since_epoch)), c.seconds)
        << c.since_epoch.count();
  }
}

class LogFolderTest : public ::testing::Test {
 protected:
  // Folds both alternatives of the content into one string, so tests can compare a log's text or
  // its read error in the same way.
  static std::string content_of(const LogFile& file) {
    if (const auto* text = std::get_if<std::string>(&file.content)) return *text;
    return "unreadable: " + std::get<UnreadableLog>(file.content).error;
  }

  testing::TempFolder folder_{"lq-diag"};
  // Must stay declared after folder_, because members are initialised in declaration order and
  // this one reads the folder's path.
  const fs::path dir_ = folder_.path();
};

TEST_F(LogFolderTest, TakesOnlyLogFilesInByteOrder) {
  for (const char* name : {"b.log", "a.log", "A.log", "x.LOG", "x.log.txt", "x.logs",
                           "Lumaquill-diagnostics.txt", ".log", "a..log"}) {
    // Each file contains its own name, so a path paired with another file's content would be
    // noticed.
    write_file(dir_ / name, name);
  }
  const LogSection section = read_log_section(dir_);
  ASSERT_FALSE(section.folder_error);
  std::vector<std::string> seen;
  for (const LogFile& file : section.files) seen.push_back(file.path + "=" + content_of(file));
  const std::string d = dir_.string() + "/";
  // Upper case sorts before lower case, and "a..log" before "a.log" because '.' (0x2E) is less
  // than 'l' (0x6C). The suffix match is case-sensitive, and a bare ".log" is not taken.
  EXPECT_EQ(seen, (std::vector<std::string>{d + "A.log=A.log", d + "a..log=a..log",
                                            d + "a.log=a.log", d + "b.log=b.log"}));
}

TEST_F(LogFolderTest, ContentIsKeptAsStoredUnlessItIsNotUtf8) {
  const struct {
    std::string_view bytes;
    std::string expected;
  } cases[] = {
      {"no line feed at the end", "no line feed at the end"},
      {"crlf\r\nkept\r\n", "crlf\r\nkept\r\n"},
      {"", ""},
      {"\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD\n",
       "\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD\n"},
      {"latin-1 \xFC\n", "unreadable: stream did not contain valid UTF-8"},
      {"overlong \xC0\xAF", "unreadable: stream did not contain valid UTF-8"},
      {"surrogate \xED\xA0\x80", "unreadable: stream did not contain valid UTF-8"},
      {"cut \xE2\x82", "unreadable: stream did not contain valid UTF-8"},
      {std::string_view("nul \0 inside", 12), std::string("nul \0 inside", 12)},
  };
  // Every round overwrites the same file name, so the section holds exactly one entry. The
  // explicit length of 12 in the last case keeps the bytes after the NUL.
  for (const auto& c : cases) {
    write_file(dir_ / "Lumaquill.log", c.bytes);
    const LogSection section = read_log_section(dir_);
    ASSERT_EQ(section.files.size(), 1u);
    EXPECT_EQ(content_of(section.files[0]), c.expected) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(LogFolderTest, LongLogIsCopiedWhole) {
  // Larger than the logger's 2 MiB rotation limit: the report still holds every byte.
  std::string big;
  // Numbered lines make each stretch of the text distinct, so lost, repeated or reordered blocks
  // would break the equality.
  for (int i = 0; big.size() < 3 * 1024 * 1024; ++i) big += "line " + std::to_string(i) + "\n";
  write_file(dir_ / "Lumaquill.log", big);
  const LogSection section = read_log_section(dir_);
  ASSERT_EQ(section.files.size(), 1u);
  // A plain boolean check keeps a failure from printing megabytes of text.
  EXPECT_TRUE(content_of(section.files[0]) == big);
}

TEST_F(LogFolderTest, UnreadableEntriesAndFoldersBecomeLines) {
  fs::create_directory(dir_ / "folder.log");
  write_file(dir_ / "ok.log", "fine\n");
  LogSection section = read_log_section(dir_);
  // The directory counts as an entry because its name matches. It sorts before "ok.log", and its
  // failed read does not stop the next file from being read.
  ASSERT_EQ(section.files.size(), 2u);
  EXPECT_EQ(content_of(section.files[0]), "unreadable: Is a directory");
  EXPECT_EQ(content_of(section.files[1]), "fine\n");

  section = read_log_section(dir_ / "missing");
  EXPECT_EQ(section.folder_error, "No such file or directory");
  EXPECT_TRUE(section.files.empty());
}

TEST_F(LogFolderTest, WriterCreatesTheFolderAndReplacesTheReport) {
  const fs::path logs = dir_ / "data" / "com.lumaquill.app" / "logs";
  bool folder_existed_when_gathering = false;
  auto gather = [&] {
    // Recorded inside the callback, since checking after the call could not tell whether the
    // folder was there before gathering began.
    folder_existed_when_gathering = fs::is_directory(logs);
    AudioDeviceSnapshot audio;
    audio.host = "PulseAudio";
    audio.inputs = std::string("Connection refused");
    return facts_with("2.40.5", 42, audio, {});
  };

  auto first = write_diagnostics_report(logs, gather);
  ASSERT_TRUE(first.has_value()) << first.error();
  const fs::path report = logs / "Lumaquill-diagnostics.txt";
  EXPECT_EQ((*first).path, report.string());
  EXPECT_TRUE(folder_existed_when_gathering);
  const std::string first_text = slurp(report);
  EXPECT_TRUE(first_text.ends_with("=== Application log ===\n(no log files found)\n"))
      << first_text;

  // The second report lists the new log but never the first report.
  write_file(logs / "Lumaquill.log", "hello\n");
  // The callback again returns an empty log section, so the log shown in this report comes from
  // the writer's own reading of the folder.
  auto second = write_diagnostics_report(logs, gather);
  ASSERT_TRUE(second.has_value());
  const std::string second_text = slurp(report);
  EXPECT_EQ(second_text.find("=== Lumaquill diagnostics ==="), 0u);
  // Searching from offset 1 skips the heading at the start. A second match would mean the old
  // report was appended to or copied in as a log.
  EXPECT_EQ(second_text.find("=== Lumaquill diagnostics ===", 1), std::string::npos);
  EXPECT_TRUE(second_text.ends_with("=== Application log ===\n\n--- " +
                                    (logs / "Lumaquill.log").string() + " ---\nhello\n"))
      << second_text;
}

TEST_F(LogFolderTest, WriterFailuresAreThePlainErrorText) {
  bool gathered = false;
  auto gather = [&] {
    gathered = true;
    return DiagnosticsFacts{};
  };
  write_file(dir_ / "a-file", "");
  // The folder cannot be created below a file: nothing is gathered or written.
  auto blocked = write_diagnostics_report(dir_ / "a-file" / "logs", gather);
  ASSERT_TRUE(!blocked);
  EXPECT_EQ(blocked.error(), "Not a directory");
  // Has to be checked before the next call, which shares the same flag.
  EXPECT_FALSE(gathered);

  // A folder where the report should be: the write fails.
  fs::create_directory(dir_ / "Lumaquill-diagnostics.txt");
  auto unwritable = write_diagnostics_report(dir_, gather);
  ASSERT_TRUE(!unwritable);
  EXPECT_EQ(unwritable.error(), "Is a directory");
}

}  // namespace
}  // namespace lumaquill
