#pragma once

#include <string_view>

namespace lumaquill {

// Plain console lines (progress on standard output, failures on standard error), apart from the
// log. Workers take one so that tests can read what they printed.
class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view line) = 0;
  virtual void err(std::string_view line) = 0;
};

// The process's standard output and error, each line flushed as it is written.
Console& standard_console();

}  // namespace lumaquill
