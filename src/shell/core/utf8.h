#pragma once

#include <string>
#include <string_view>

namespace lumaquill::shell {

// Copies `bytes`, replacing every ill-formed UTF-8 sequence by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace lumaquill::shell
