/*
 * Maps the short name of a listed external binary to a program file and wraps it in a command. The
 * constructor reduces the configured entries to file names, resolve() checks a name against them
 * and then searches, and command() builds on resolve(), passing its error on. Nothing found is
 * remembered, so each call searches again.
 */
#include "shell/process/sidecars.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace lumaquill::shell {
namespace {

bool is_program(const std::filesystem::path& path) {
  struct stat st {};
  // stat() follows symbolic links, so a link to a program counts. Directories usually carry the
  // execute bit too, hence the test for a regular file.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

Sidecars::Sidecars(std::vector<std::string> external_binaries,
                   std::filesystem::path executable_folder, std::optional<std::string> search_path)
    : folder_(std::move(executable_folder)), search_path_(std::move(search_path)) {
  for (const auto& entry : external_binaries) {
    names_.push_back(std::filesystem::path(entry).filename().string());
  }
}

Result<std::filesystem::path> Sidecars::resolve(const std::string& name) const {
  if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
    return Error{"\"" + name + "\" is not a sidecar of this program"};
  }
  // With an empty folder, `folder_ / name` would be a relative path and would be looked up in the
  // current directory.
  if (!folder_.empty()) {
    if (const auto beside = folder_ / name; is_program(beside)) return beside;
  }
  if (auto found = platform::process::find_on_path(name, search_path_)) return *found;
  return Error{name + " was found neither beside the program nor on PATH"};
}

Result<platform::process::Command> Sidecars::command(const std::string& name) const {
  auto program = resolve(name);
  if (!program) return Error{program.error()};
  platform::process::Command command;
  command.program = *program;
  return command;
}

}  // namespace lumaquill::shell
