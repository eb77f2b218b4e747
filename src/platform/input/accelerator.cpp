/*
 * Turns a shortcut text such as "Ctrl+Shift+A" into a set of modifier bits and the keysym name of
 * one key. parse_accelerator splits off the key at the end, feeds the parts before it to
 * modifier_bit and resolves the key through key_keysym. A part that is empty, unknown or repeated
 * makes the whole text fail with nullopt; there is no partial result.
 */
#include "platform/input/accelerator.h"

#include <array>
#include <utility>
#include <vector>

namespace lumaquill::platform {
namespace {

// Folds ASCII letters only and ignores the locale; other bytes pass unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct Name {
  std::string_view text;
  std::string_view keysym;
};

// Named keys: the web view's key names (which the settings page keeps), the names of the
// physical key codes, and a few common aliases.
constexpr std::array kNamedKeys{
    Name{"PrintScreen", "Print"},
    Name{"Escape", "Escape"},
    Name{"Esc", "Escape"},
    Name{"Space", "space"},
    Name{"Enter", "Return"},
    Name{"Return", "Return"},
    Name{"Tab", "Tab"},
    Name{"Backspace", "BackSpace"},
    Name{"Delete", "Delete"},
    Name{"Insert", "Insert"},
    Name{"Home", "Home"},
    Name{"End", "End"},
    Name{"PageUp", "Prior"},
    Name{"PageDown", "Next"},
    Name{"ArrowUp", "Up"},
    Name{"ArrowDown", "Down"},
    Name{"ArrowLeft", "Left"},
    Name{"ArrowRight", "Right"},
    Name{"Up", "Up"},
    Name{"Down", "Down"},
    Name{"Left", "Left"},
    Name{"Right", "Right"},
    Name{"Pause", "Pause"},
    Name{"ScrollLock", "Scroll_Lock"},
    Name{"NumLock", "Num_Lock"},
    Name{"CapsLock", "Caps_Lock"},
    Name{"ContextMenu", "Menu"},
    Name{"Minus", "minus"},
    Name{"Equal", "equal"},
    Name{"Plus", "plus"},
    Name{"Comma", "comma"},
    Name{"Period", "period"},
    Name{"Slash", "slash"},
    Name{"Semicolon", "semicolon"},
    Name{"Quote", "apostrophe"},
    Name{"BracketLeft", "bracketleft"},
    Name{"BracketRight", "bracketright"},
    Name{"Backslash", "backslash"},
    Name{"Backquote", "grave"},
    Name{"NumpadAdd", "KP_Add"},
    Name{"NumpadSubtract", "KP_Subtract"},
    Name{"NumpadMultiply", "KP_Multiply"},
    Name{"NumpadDivide", "KP_Divide"},
    Name{"NumpadDecimal", "KP_Decimal"},
    Name{"NumpadEnter", "KP_Enter"},
    Name{"NumpadEqual", "KP_Equal"},
    Name{"AudioVolumeUp", "XF86AudioRaiseVolume"},
    Name{"AudioVolumeDown", "XF86AudioLowerVolume"},
    Name{"AudioVolumeMute", "XF86AudioMute"},
    Name{"MediaPlayPause", "XF86AudioPlay"},
    Name{"MediaStop", "XF86AudioStop"},
    Name{"MediaTrackNext", "XF86AudioNext"},
    Name{"MediaTrackPrevious", "XF86AudioPrev"},
};

// Printable characters other than letters and digits, as the web view reports them with or
// without Shift held ("-" and, with Shift on a US layout, "_").
constexpr std::array kCharacters{
    Name{"-", "minus"},       Name{"=", "equal"},       Name{",", "comma"},
    Name{".", "period"},      Name{"/", "slash"},       Name{";", "semicolon"},
    Name{"'", "apostrophe"},  Name{"[", "bracketleft"}, Name{"]", "bracketright"},
    Name{"\\", "backslash"},  Name{"`", "grave"},       Name{"+", "plus"},
    Name{"_", "underscore"},  Name{"<", "less"},        Name{">", "greater"},
    Name{"?", "question"},    Name{":", "colon"},       Name{"\"", "quotedbl"},
    Name{"{", "braceleft"},   Name{"}", "braceright"},  Name{"|", "bar"},
    Name{"~", "asciitilde"},  Name{"!", "exclam"},      Name{"@", "at"},
    Name{"#", "numbersign"},  Name{"$", "dollar"},      Name{"%", "percent"},
    Name{"^", "asciicircum"}, Name{"&", "ampersand"},   Name{"*", "asterisk"},
    Name{"(", "parenleft"},   Name{")", "parenright"},
};

// An empty text counts as no digits, so "F" alone is not taken for a function key.
bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Tries single characters first, then the numbered and lettered patterns, then the name table.
// `key` must not be empty, because key[0] is read without a check; parse_accelerator rejects an
// empty key beforehand.
std::optional<std::string> key_keysym(std::string_view key) {
  if (key.size() == 1) {
    const char c = key[0];
    // "A" and "a" both give "a": an upper-case letter does not imply Shift.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return std::string(1, lower(c));
    if (c >= '0' && c <= '9') return std::string(1, c);
    for (const Name& n : kCharacters) {
      if (n.text == key) return std::string(n.keysym);
    }
    return std::nullopt;
  }
  // F1-F24, without leading zeros.
  if (lower(key[0]) == 'f' && all_digits(key.substr(1)) && key[1] != '0' && key.size() <= 3) {
    // At most two digits reach this point, so stoi cannot overflow. "f5" gives "F5" and "F25"
    // fails, while "F05" misses the condition and then finds no entry in the table.
    const int n = std::stoi(std::string(key.substr(1)));
    if (n >= 1 && n <= 24) return "F" + std::to_string(n);
    return std::nullopt;
  }
  // Numpad0-Numpad9.
  if (key.size() == 7 && iequals(key.substr(0, 6), "Numpad") && all_digits(key.substr(6))) {
    // "Numpad7" gives "KP_7". Longer names such as "NumpadAdd" fail the length test and are found
    // in the table below.
    return "KP_" + std::string(key.substr(6));
  }
  // The web view's physical key codes for letters and digits: KeyA, Digit1.
  if (key.size() == 4 && iequals(key.substr(0, 3), "Key")) {
    // "KeyQ" gives "q". "Key1" falls through and ends as unknown.
    const char c = lower(key[3]);
    if (c >= 'a' && c <= 'z') return std::string(1, c);
  }
  if (key.size() == 6 && iequals(key.substr(0, 5), "Digit") && all_digits(key.substr(5))) {
    return std::string(key.substr(5));
  }
  for (const Name& n : kNamedKeys) {
    if (iequals(n.text, key)) return std::string(n.keysym);
  }
  return std::nullopt;
}

// Several spellings share one bit, so the caller sees "Ctrl" and "Control" as the same modifier.
// "CommandOrControl" means Control here, whereas "Command" alone means Super.
std::optional<std::uint8_t> modifier_bit(std::string_view name) {
  for (std::string_view control : {"CommandOrControl", "CmdOrCtrl", "Control", "Ctrl"}) {
    if (iequals(name, control)) return kModControl;
  }
  if (iequals(name, "Alt")) return kModAlt;
  if (iequals(name, "Shift")) return kModShift;
  for (std::string_view super : {"Super", "Meta", "Command"}) {
    if (iequals(name, super)) return kModSuper;
  }
  return std::nullopt;
}

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  // The "+" key is the one part that contains the separator: it can only come last.
  std::string_view modifiers;
  // Both views point into `text`, and spaces are not trimmed: "Ctrl + A" fails because "Ctrl "
  // matches no modifier.
  std::string_view key;
  if (text == "+") {
    key = text;
  } else if (text.size() >= 3 && text.ends_with("++")) {
    // Drops the separator together with the key: "Ctrl++" leaves "Ctrl" as modifiers and "+" as
    // the key. The bare text "++" is too short for this branch and fails below with an empty key.
    modifiers = text.substr(0, text.size() - 2);
    key = "+";
  } else {
    const std::size_t plus = text.rfind('+');
    if (plus == std::string_view::npos) {
      key = text;
    } else {
      modifiers = text.substr(0, plus);
      key = text.substr(plus + 1);
      if (modifiers.empty()) return std::nullopt;  // "+A"
    }
  }
  // Catches an empty text and one that ends in a separator, such as "Ctrl+".
  if (key.empty()) return std::nullopt;

  Accelerator out;
  // Takes one part per round from the front. With "Ctrl+Shift", the first round reads "Ctrl" and
  // leaves "Shift"; the second finds no separator, reads the rest and stops. A key without
  // modifiers skips the loop and is accepted.
  while (!modifiers.empty()) {
    const std::size_t plus = modifiers.find('+');
    const std::string_view part = modifiers.substr(0, plus);
    const auto bit = modifier_bit(part);
    // A bit that is already set means a repeated modifier, so "Ctrl+Control+A" fails. The order of
    // modifiers does not matter.
    if (!bit || (out.modifiers & *bit) != 0) return std::nullopt;
    out.modifiers |= *bit;
    if (plus == std::string_view::npos) break;
    // If nothing remains after a separator, the loop condition would end the loop as if all were
    // well, so that case has to be refused explicitly.
    modifiers.remove_prefix(plus + 1);
    if (modifiers.empty()) return std::nullopt;  // "Shift++A" leaves an empty part
  }
  auto keysym = key_keysym(key);
  if (!keysym) return std::nullopt;
  out.keysym = std::move(*keysym);
  return out;
}

}  // namespace lumaquill::platform
