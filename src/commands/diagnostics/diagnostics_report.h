#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/audio/audio_devices.h"

#include "base/result.h"

namespace lumaquill {

inline constexpr std::string_view kDiagnosticsFileName = "Lumaquill-diagnostics.txt";

struct UnreadableLog {
  std::string error;
};

struct LogFile {
  std::string path;  // full path, ill-formed UTF-8 replaced
  std::variant<std::string, UnreadableLog> content;
};

struct LogSection {
  std::optional<std::string> folder_error;  // set when the folder could not be listed
  std::vector<LogFile> files;               // in ascending path order
};

// Everything the report shows, gathered beforehand so that building the text is pure.
struct DiagnosticsFacts {
  std::string app_version;
  std::string os_family;     // "linux"
  std::string architecture;  // the kernel's machine name, "x86_64"
  std::string web_engine_version;
  std::int64_t generated_unix_seconds = 0;
  std::string audio_lines;  // describe_audio_devices: lines ending with a line feed
  LogSection logs;
};

// The report's text: header, version, system, web engine, time, audio devices, then the logs.
std::string build_diagnostics_text(const DiagnosticsFacts& facts);

// The files of `folder` whose extension is exactly "log", each read whole. A file that is not
// valid UTF-8 is unreadable, so that the report stays a UTF-8 text.
LogSection read_log_section(const std::filesystem::path& folder);

// Whole seconds since 1970 (0 for a clock set before it).
std::int64_t unix_seconds(std::chrono::system_clock::time_point time);

// The facts of this machine now, without the log section.
DiagnosticsFacts current_diagnostics_facts(std::string app_version, platform::AudioDevices& audio);

struct ReportPath {
  std::string path;  // ill-formed UTF-8 replaced
};
// Creates `folder` with its parents, gathers the facts (after that, so that nothing is
// gathered in vain), adds the folder's logs and writes the report into the folder, replacing
// an earlier one. Or the error text of the folder's creation or the write.
Result<ReportPath> write_diagnostics_report(const std::filesystem::path& folder,
                                            const std::function<DiagnosticsFacts()>& gather);

}  // namespace lumaquill
