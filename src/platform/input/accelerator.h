#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumaquill::platform {

// Modifier bits of a global shortcut, independent of the window system.
enum AcceleratorModifier : std::uint8_t {
  kModControl = 1,
  kModAlt = 2,
  kModShift = 4,
  kModSuper = 8,
};

struct Accelerator {
  std::uint8_t modifiers = 0;
  // The X keysym name of the key (as XStringToKeysym reads it), such as "a", "F9", "minus".
  std::string keysym;
  bool operator==(const Accelerator&) const = default;
};

// Reads "Mod+Mod+Key", case-insensitively. Modifiers: CommandOrControl, CmdOrCtrl, Control,
// Ctrl (all Control), Alt, Shift, Super, Meta, Command (Super). Keys: letters, digits, F1-F24,
// named keys (PrintScreen, Escape, Space, Enter, Tab, arrows, ...), punctuation as a character
// or by its key-code name, numpad keys and a few media keys. The "+" key itself is written as
// the last part: "+" or "Shift++". Nothing for anything else, including a modifier given twice.
std::optional<Accelerator> parse_accelerator(std::string_view text);

}  // namespace lumaquill::platform
