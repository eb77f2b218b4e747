/*
 * Listens on a Unix socket in a temporary folder without ever accepting, so a client connects
 * through the backlog and then waits in vain for a reply.
 */
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace lumaquill::platform {

// A server address that accepts connections and never answers.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0) {
      ::close(fd_);
      // Makes ok() false and keeps the destructor from closing the descriptor again.
      fd_ = -1;
    }
  }
  ~SilentServer() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  std::string address() const { return "unix:" + path_.string(); }

 private:
  // Must stay above `path_`, which is built from it, as members are initialised in this order.
  lumaquill::testing::TempFolder folder_{"lq-silent-pulse"};
  const std::filesystem::path path_ = folder_.path() / "pulse.sock";
  int fd_ = -1;
};

}  // namespace lumaquill::platform
