/*
 * Reads an environment variable only while LQ_TEST_CONTROL is set and not empty, and returns a
 * copy of its value.
 */
#include "base/test_env.h"

#include <cstdlib>

namespace lumaquill {

std::optional<std::string> test_env(const char* name) {
  const char* control = std::getenv("LQ_TEST_CONTROL");
  if (control == nullptr || *control == '\0') return std::nullopt;
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

}  // namespace lumaquill
