#pragma once

// The external programs the application runs (FFmpeg), one platform kind: every part of the
// program that starts FFmpeg finds it here. A listed name ("ffmpeg") is taken from beside our
// own executable first, then from the search path; an unlisted name is refused.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/process/child_process.h"

namespace lumaquill::platform {

class ExternalPrograms {
 public:
  virtual ~ExternalPrograms() = default;
  // Where the program is, or why it cannot be run.
  virtual Result<std::filesystem::path> resolve(const std::string& name) const = 0;
  // A command that runs it, to add arguments to.
  Result<process::Command> command(const std::string& name) const;
};

// A fresh command for one program at each call (it may be installed or removed while we run),
// or why there is none.
using ProgramLookup = std::function<Result<process::Command>()>;

// The lookup of `name` among `programs`; without programs every call says so.
ProgramLookup program_lookup(std::shared_ptr<const ExternalPrograms> programs, std::string name);

// The programs as installed: `names` may be given with a folder ("binaries/ffmpeg"), which is
// not part of the name; `folder` is looked in first (a test's folder of fake programs, or the
// one our executable is in); `search_path` stands in for PATH, which none reads at each lookup.
std::shared_ptr<ExternalPrograms> make_installed_programs(
    std::vector<std::string> names, std::filesystem::path folder,
    std::optional<std::string> search_path = std::nullopt);

}  // namespace lumaquill::platform
