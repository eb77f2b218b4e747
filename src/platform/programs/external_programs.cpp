/*
 * Turns the name of an external program into a full path or a command, with an error text when
 * that is not possible. InstalledPrograms does the lookup in resolve(), and
 * ExternalPrograms::command() builds on it, so another implementation has only resolve() to
 * supply. program_lookup() wraps both in a function object that asks again at each call and keeps
 * no path.
 */
#include "platform/programs/external_programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace lumaquill::platform {
namespace {

// stat() follows symbolic links, so a link to an executable passes. The regular file test is
// needed because X_OK also succeeds for a directory that may be entered.
bool is_program(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

class InstalledPrograms final : public ExternalPrograms {
 public:
  InstalledPrograms(std::vector<std::string> names, std::filesystem::path folder,
                    std::optional<std::string> search_path)
      : folder_(std::move(folder)), search_path_(std::move(search_path)) {
    for (const auto& entry : names) {
      // Only the last path part is kept: "binaries/ffmpeg" is stored as "ffmpeg".
      names_.push_back(std::filesystem::path(entry).filename().string());
    }
  }

  Result<std::filesystem::path> resolve(const std::string& name) const override {
    // The comparison is exact, so callers pass the bare name: "binaries/ffmpeg" is refused even
    // when it was listed that way.
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
      return Error{"\"" + name + "\" is not a program this application runs"};
    }
    // With an empty folder, folder_ / name would be a relative path and be looked up in the
    // current directory.
    if (!folder_.empty()) {
      if (const auto beside = folder_ / name; is_program(beside)) return beside;
    }
    if (auto found = process::find_on_path(name, search_path_)) return *found;
    return Error{name + " was found neither beside the program nor on PATH"};
  }

 private:
  std::vector<std::string> names_;
  std::filesystem::path folder_;
  std::optional<std::string> search_path_;
};

}  // namespace

Result<process::Command> ExternalPrograms::command(const std::string& name) const {
  auto program = resolve(name);
  if (!program) return Error{program.error()};
  process::Command command;
  command.program = *program;
  return command;
}

ProgramLookup program_lookup(std::shared_ptr<const ExternalPrograms> programs, std::string name) {
  // The closure shares ownership of the programs, so it stays usable after the caller lets go of
  // them.
  return [programs = std::move(programs), name = std::move(name)]() -> Result<process::Command> {
    if (!programs) return Error{"no program lookup for " + name + " is set up"};
    return programs->command(name);
  };
}

std::shared_ptr<ExternalPrograms> make_installed_programs(std::vector<std::string> names,
                                                          std::filesystem::path folder,
                                                          std::optional<std::string> search_path) {
  return std::make_shared<InstalledPrograms>(std::move(names), std::move(folder),
                                             std::move(search_path));
}

}  // namespace lumaquill::platform
