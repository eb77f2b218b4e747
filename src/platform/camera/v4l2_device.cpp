/*
 * Carries the V4L2 interface over to Linux system calls. The system object scans /dev for numbered
 * video nodes and opens one by number; the device object then owns the descriptor and closes it
 * when destroyed. Mappings are not tracked here, so whoever called map() must call unmap() with
 * the same length.
 */
#include "platform/camera/v4l2_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/unique_fd.h"

namespace lumaquill::platform::camera {
namespace {

class LinuxV4l2Device final : public V4l2Device {
 public:
  explicit LinuxV4l2Device(UniqueFd fd) : fd_(std::move(fd)) {}

  int ioctl(unsigned long request, void* arg) override {
    for (;;) {
      if (::ioctl(fd_.get(), request, arg) == 0) return 0;
      // A signal can interrupt the call before it is done, so only other errors reach the caller.
      if (errno != EINTR) return errno;
    }
  }
  void* map(std::size_t length, off_t offset) override {
    void* address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_.get(), offset);
    return address == MAP_FAILED ? nullptr : address;
  }
  void unmap(void* address, std::size_t length) override { ::munmap(address, length); }
  int wait_readable(int timeout_ms) override {
    pollfd p{fd_.get(), POLLIN, 0};
    for (;;) {
      const int n = ::poll(&p, 1, timeout_ms);
      if (n < 0 && errno == EINTR) continue;
      // Error flags are tested before readiness, so an unplugged device counts as failed even if a
      // frame is also reported.
      if (n < 0 || (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))) return -1;
      return n > 0 ? 1 : 0;
    }
  }

 private:
  UniqueFd fd_;
};

class LinuxV4l2System final : public V4l2System {
 public:
  std::vector<std::uint32_t> device_numbers() override {
    std::vector<std::uint32_t> numbers;
    std::error_code ec;
    // With `ec`, a /dev that cannot be opened gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
      const std::string name = entry.path().filename().string();
      if (!name.starts_with("video") || name.size() == 5) continue;
      const std::string digits = name.substr(5);
      // Names such as "video4linux" are dropped. Nine digits at most keep the value, up to
      // 999999999, within 32 bits.
      if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
          digits.size() > 9) {
        continue;
      }
      numbers.push_back(static_cast<std::uint32_t>(std::stoul(digits)));
    }
    // Directory order is unspecified; sorting the numbers puts 2 before 10.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }

  Result<std::unique_ptr<V4l2Device>> open(std::uint32_t number) override {
    const std::string path = "/dev/video" + std::to_string(number);
    // Non-blocking mode leaves the waiting to wait_readable(), and close-on-exec keeps the camera
    // from being held open by child processes.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd.ok()) return Error{path + ": " + std::strerror(errno)};
    return std::unique_ptr<V4l2Device>(std::make_unique<LinuxV4l2Device>(std::move(fd)));
  }
};

}  // namespace

std::unique_ptr<V4l2System> make_linux_v4l2_system() { return std::make_unique<LinuxV4l2System>(); }

}  // namespace lumaquill::platform::camera
