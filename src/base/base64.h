#pragma once

#include <string>
#include <string_view>

namespace lumaquill {

// RFC 4648 Base64: the standard alphabet, "=" padding, no line breaks.
std::string base64_encode(std::string_view bytes);

}  // namespace lumaquill
