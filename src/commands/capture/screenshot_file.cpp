#include "commands/capture/screenshot_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/folders/known_folders.h"

namespace lumaquill::commands::capture {
namespace {

// Far beyond any burst of screenshots in one second; a bound keeps a broken folder from
// looping forever.
constexpr int kMaxCopies = 10000;

std::string errno_text(int error) { return std::generic_category().message(error); }

}  // namespace

std::string screenshot_file_name(const std::tm& local, int copy) {
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
  std::string name = std::string("Lumaquill_") + stamp;
  if (copy > 1) name += " (" + std::to_string(copy) + ")";
  return name + ".png";
}

std::filesystem::path default_screenshot_folder() {
  return platform::known_folder(platform::KnownFolder::Pictures) / "Lumaquill";
}

std::variant<std::filesystem::path, std::string> write_screenshot(
    std::span<const std::uint8_t> bytes, const std::filesystem::path& folder,
    const std::tm& local) {
  if (!folder.empty()) {
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
      std::filesystem::create_directories(folder, ec);
      if (ec) return ec.message();
    }
  }
  for (int copy = 1; copy <= kMaxCopies; ++copy) {
    const std::filesystem::path path = folder / screenshot_file_name(local, copy);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno_text(errno);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        const int error = n < 0 ? errno : EIO;
        ::close(fd);
        ::unlink(path.c_str());  // no half-written picture left behind
        return errno_text(error);
      }
      done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
      const int error = errno;
      ::unlink(path.c_str());
      return errno_text(error);
    }
    return path;
  }
  return std::string("too many screenshots with the same name");
}

}  // namespace lumaquill::commands::capture
