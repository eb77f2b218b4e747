#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace lumaquill::shell {

class App;
class Window;

// Remembers the size, position and maximised state of windows across runs.
class WindowStateStore {
 public:
  enum Flags : unsigned { kSize = 1, kPosition = 2, kMaximized = 4 };

  struct Saved {
    int x = 0, y = 0, width = 0, height = 0;
    bool maximized = false;
    bool operator==(const Saved&) const = default;
  };

  WindowStateStore(std::filesystem::path file, unsigned flags, std::vector<std::string> excluded);

  bool tracks(const std::string& label) const;
  // Applies what was saved for this window, before it is first shown.
  void restore(Window& window) const;
  // Writes the tracked windows' state with `flags`.
  Result<void> save(App& app, unsigned flags);

  // The file's format: {"main": {"x":..,"y":..,"width":..,"height":..,"maximized":..}}.
  static std::map<std::string, Saved> parse(const std::string& text);
  static std::string serialize(const std::map<std::string, Saved>& windows);

 private:
  std::filesystem::path file_;
  unsigned flags_;
  std::vector<std::string> excluded_;
  std::map<std::string, Saved> saved_;
};

}  // namespace lumaquill::shell
