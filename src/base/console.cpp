#include "base/console.h"

#include <cstdio>
#include <mutex>

namespace lumaquill {
namespace {

class StandardConsole final : public Console {
 public:
  void out(std::string_view line) override { write(stdout, line); }
  void err(std::string_view line) override { write(stderr, line); }

 private:
  // One line at a time, so lines of two threads never interleave.
  void write(std::FILE* stream, std::string_view line) {
    std::lock_guard lock(mutex_);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
  }
  std::mutex mutex_;
};

}  // namespace

Console& standard_console() {
  static StandardConsole console;
  return console;
}

}  // namespace lumaquill
