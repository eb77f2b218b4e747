#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/input/input_hooks.h"

namespace lumaquill::platform {

// What a core pointer button event is: buttons 1 to 3 are Left, Middle and Right, 4 to 7 wheel
// notches (a press each; their releases are nothing), 8 and up the side buttons "Unknown(1)", ...
std::optional<InputEvent> x11_button_event(unsigned button, bool pressed);

// The cursor style of a move from the current cursor's name (as XFixes reports it) and whether
// its image is fully transparent, which makes it "none".
std::string cursor_style_for(std::string_view cursor_name, bool transparent);

// True when every ARGB pixel of a cursor image has alpha 0 (an empty image included).
bool cursor_is_transparent(std::span<const unsigned long> argb_pixels);

}  // namespace lumaquill::platform
