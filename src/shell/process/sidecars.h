#pragma once

// The shell's sidecar lookup: a program the built-in configuration lists among its external
// binaries ("binaries/ffmpeg") runs under its short name ("ffmpeg"). It is taken from beside our
// own executable first, then from PATH; an unlisted name is refused.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/process/child_process.h"

namespace lumaquill::shell {

class Sidecars {
 public:
  // `search_path` stands in for PATH (tests); none reads PATH at each lookup.
  Sidecars(std::vector<std::string> external_binaries, std::filesystem::path executable_folder,
           std::optional<std::string> search_path = std::nullopt);

  // Where the sidecar's program is, or why it cannot be run.
  Result<std::filesystem::path> resolve(const std::string& name) const;
  // A command that runs it, to add arguments to.
  Result<platform::process::Command> command(const std::string& name) const;

 private:
  std::vector<std::string> names_;
  std::filesystem::path folder_;
  std::optional<std::string> search_path_;
};

}  // namespace lumaquill::shell
