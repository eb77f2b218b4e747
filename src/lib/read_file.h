#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <variant>

namespace lumaquill {

// The whole content of the file at `path`, or the system's error (a folder gives EISDIR).
std::variant<std::string, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace lumaquill
