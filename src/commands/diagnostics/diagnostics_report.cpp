/*
 * Builds a plain-text support report and writes it into the folder whose logs it quotes.
 * write_diagnostics_report drives the work: it creates the folder, calls the gather callback for
 * the machine's facts, fills in the log section itself, then renders and writes the text. Failing
 * to list the folder or to read one log becomes a line in the report, while failing to create the
 * folder or to write the file fails the call.
 */
#include "commands/diagnostics/diagnostics_report.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/utf8.h"
#include "platform/audio/audio_devices.h"
#include "platform/files/regular_file.h"
#include "shell/core/engine_version.h"

namespace lumaquill {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// The log is restarted at 2 MiB; a file far beyond that is not one of ours to copy whole.
constexpr std::uint64_t kMaxLogFile = std::uint64_t{64} << 20;

std::string path_text(const fs::path& path) { return to_valid_utf8(path.native()); }

std::string log_section_text(const LogSection& logs) {
  if (logs.folder_error) return "(could not read log folder: " + *logs.folder_error + ")\n";
  if (logs.files.empty()) return "(no log files found)\n";
  std::string text;
  for (const LogFile& file : logs.files) {
    // The line feed before the header leaves an empty line after a log that ends with one.
    text += "\n--- " + file.path + " ---\n";
    if (const auto* content = std::get_if<std::string>(&file.content)) {
      text += *content;  // as stored: no line feed is added after it
    } else {
      text += "(could not read: " + std::get<UnreadableLog>(file.content).error + ")\n";
    }
  }
  return text;
}

// Returns an empty string on success and the system's error text otherwise.
std::string write_whole(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return std::system_category().message(errno);
  std::string error;
  while (!text.empty()) {
    // write may take fewer bytes than asked: with 10 left and 4 written, remove_prefix leaves 6
    // for the next round.
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::system_category().message(errno);
      break;
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  // Some file systems report a failed write only at close, so its result counts too, unless an
  // earlier error already explains the failure.
  if (::close(fd) < 0 && error.empty()) error = std::system_category().message(errno);
  return error;
}

}  // namespace

std::string build_diagnostics_text(const DiagnosticsFacts& facts) {
  std::string text = "=== Lumaquill diagnostics ===\n";
  text += "App version: " + facts.app_version + "\n";
  text += "OS: " + facts.os_family + " " + facts.architecture + "\n";
  text += "WebKitGTK: " + facts.web_engine_version + "\n";
  text += "Generated (unix seconds): " + std::to_string(facts.generated_unix_seconds) + "\n\n";
  text += "=== Audio devices ===\n";
  text += facts.audio_lines;
  text += "\n=== Application log ===\n";
  text += log_section_text(facts.logs);
  return text;
}

LogSection read_log_section(const fs::path& folder) {
  LogSection section;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    section.folder_error = error.message();
    return section;
  }
  std::vector<fs::path> paths;
  // An entry that cannot be read ends the listing rather than failing the report.
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    if (it->path().extension() == ".log") paths.push_back(it->path());
  }
  // A directory is listed in no particular order; sorting keeps the logs in the same order from
  // one report to the next.
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    // The path is made valid UTF-8 for display only; the file is opened below through the original
    // bytes in `path`.
    LogFile file{.path = path_text(path), .content = std::string()};
    auto read = platform::read_regular_file<std::string>(path, kMaxLogFile);
    if (!read) {
      file.content = UnreadableLog{std::move(read).error()};
    } else if (auto& content = *read; !is_valid_utf8(content)) {
      file.content = UnreadableLog{std::string(kNotUtf8)};
    } else {
      file.content = std::move(content);
    }
    section.files.push_back(std::move(file));
  }
  return section;
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point time) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
  // The cast drops the fraction, so 1.9 s gives 1, and a time before 1970 such as -5 s is raised
  // to 0.
  return std::max<std::int64_t>(seconds, 0);
}

DiagnosticsFacts current_diagnostics_facts(std::string app_version, platform::AudioDevices& audio) {
  DiagnosticsFacts facts;
  facts.app_version = std::move(app_version);
  facts.os_family = "linux";
  utsname name{};
  facts.architecture = ::uname(&name) == 0 ? name.machine : "unknown";
  facts.web_engine_version = shell::web_engine_version();
  facts.generated_unix_seconds = unix_seconds(std::chrono::system_clock::now());
  facts.audio_lines = platform::describe_audio_devices(audio.snapshot());
  return facts;
}

Result<ReportPath> write_diagnostics_report(const fs::path& folder,
                                            const std::function<DiagnosticsFacts()>& gather) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return Error{error.message()};
  DiagnosticsFacts facts = gather();
  // Replaces whatever log section the callback set. The report's own name ends in .txt, so an
  // earlier report in this folder is not quoted in the new one.
  facts.logs = read_log_section(folder);
  const fs::path path = folder / kDiagnosticsFileName;
  if (std::string failed = write_whole(path, build_diagnostics_text(facts)); !failed.empty()) {
    return Error{failed};
  }
  return ReportPath{path_text(path)};
}

}  // namespace lumaquill
