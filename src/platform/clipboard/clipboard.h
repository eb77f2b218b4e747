#pragma once

#include <string>
#include <string_view>

#include "platform/image/image.h"

namespace lumaquill::platform {

// The desktop clipboard (the CLIPBOARD selection on X11). What is set stays on offer after the
// call returns, until another program takes the clipboard. Call from the main thread.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // An error text, or empty. Replaces what was on the clipboard.
  virtual std::string set_image(const Image& image) = 0;
  virtual std::string set_text(std::string_view utf8) = 0;
};

}  // namespace lumaquill::platform
