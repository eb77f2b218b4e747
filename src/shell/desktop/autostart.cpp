#include "shell/desktop/autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace lumaquill::shell {
namespace fs = std::filesystem;
namespace {

std::string os_error(const fs::path& path, int err) {
  return path.string() + ": " + std::system_category().message(err);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

}  // namespace

std::string quote_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  // The key's value is a string, whose escapes a reader undoes before it splits the arguments.
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        value += "\\\\";
        break;
      case '\n':
        value += "\\n";
        break;
      case '\t':
        value += "\\t";
        break;
      case '\r':
        value += "\\r";
        break;
      default:
        value += c;
    }
  }
  return value;
}

std::string autostart_exec_value(const fs::path& executable) {
  const std::string path = executable.string();
  const std::string quoted = quote_exec_argument(path);
  // GLib (and so the GNOME and Cinnamon sessions) looks for the program of an entry before it
  // expands the field codes, so it looks for "%%" where the file has "%" and skips the entry.
  // Started through env, the program checked is env, and the path reaches it expanded.
  return path.find('%') == std::string::npos ? quoted : "env " + quoted;
}

std::string autostart_entry_text(const fs::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Lumaquill\n"
         "Exec=" +
         autostart_exec_value(executable) +
         "\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool autostart_entry_active(std::string_view text) {
  bool in_entry = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.starts_with('[')) {
      in_entry = line == "[Desktop Entry]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!in_entry || eq == std::string_view::npos) continue;
    if (trim(line.substr(0, eq)) == "Hidden" && trim(line.substr(eq + 1)) == "true") return false;
  }
  return true;
}

fs::path autostart_entry_path(const fs::path& config_home) {
  return config_home / "autostart" / "Lumaquill.desktop";
}

Result<void> enable_autostart(const fs::path& config_home, const fs::path& executable) {
  const fs::path entry = autostart_entry_path(config_home);
  std::error_code ec;
  fs::create_directories(entry.parent_path(), ec);
  if (ec) return Error{os_error(entry.parent_path(), ec.value())};
  const fs::path temp = entry.string() + ".tmp-" + std::to_string(::getpid());
  const std::string text = autostart_entry_text(executable);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Error{os_error(temp, errno)};
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int write_errno = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    return Error{os_error(temp, write_errno)};
  }
  if (::rename(temp.c_str(), entry.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return Error{os_error(entry, err)};
  }
  return Ok{};
}

Result<void> disable_autostart(const fs::path& config_home) {
  const fs::path entry = autostart_entry_path(config_home);
  if (::unlink(entry.c_str()) != 0 && errno != ENOENT) return Error{os_error(entry, errno)};
  return Ok{};
}

bool autostart_enabled(const fs::path& config_home) {
  std::ifstream in(autostart_entry_path(config_home), std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  return autostart_entry_active(text.str());
}

fs::path current_executable() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // A program replaced on disk while it runs (a rebuild, an upgrade) reads " (deleted)"; the
  // entry should name the file that is there now.
  constexpr std::string_view kDeleted = " (deleted)";
  if (const std::string s = exe.string(); s.ends_with(kDeleted)) {
    const fs::path now = s.substr(0, s.size() - kDeleted.size());
    if (fs::exists(now, ec)) return now;
  }
  return exe;
}

}  // namespace lumaquill::shell
