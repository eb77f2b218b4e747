#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumaquill::shell {

// Starting with the desktop session through an XDG autostart entry. The entry runs the
// executable with no arguments.

// One argument of an Exec key, quoted by the desktop-entry rules: within double quotes '"', '`',
// '$' and '\' take a backslash, '%' is doubled, and the value's own escapes (backslash, newline,
// tab, carriage return) are applied on top.
std::string quote_exec_argument(std::string_view argument);

// The Exec value that runs `executable`: the quoted path, started through env when the path
// holds a '%' (see the .cpp).
std::string autostart_exec_value(const std::filesystem::path& executable);

// The whole entry for `executable`.
std::string autostart_entry_text(const std::filesystem::path& executable);

// Whether an entry's text leaves it active: no "Hidden=true" in its [Desktop Entry] group.
bool autostart_entry_active(std::string_view text);

// <config_home>/autostart/Lumaquill.desktop
std::filesystem::path autostart_entry_path(const std::filesystem::path& config_home);

// Writing replaces the file in one step, so a session starting meanwhile reads the old entry or
// the new one; removing an absent entry is not an error.
Result<void> enable_autostart(const std::filesystem::path& config_home,
                              const std::filesystem::path& executable);
Result<void> disable_autostart(const std::filesystem::path& config_home);
bool autostart_enabled(const std::filesystem::path& config_home);

// The running program's own file, from /proc/self/exe.
std::filesystem::path current_executable();

}  // namespace lumaquill::shell
