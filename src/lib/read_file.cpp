/*
 * Reads a whole file through a POSIX descriptor in steps of at most 64 KiB, giving back its bytes
 * or the error of the call that failed.
 */
#include "lib/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lumaquill {

std::variant<std::string, std::error_code> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::error_code(errno, std::system_category());
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // An interrupted read (EINTR) is tried again; another error is saved before close(), which
      // may change errno.
      const std::error_code error(errno, std::system_category());
      ::close(fd);
      return error;
    }
  }
  ::close(fd);
  return content;
}

}  // namespace lumaquill
