#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace lumaquill::shell {

class App;

struct TrayMenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave };
  enum class Button { Left, Right, Middle };
  enum class State { Down, Up };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  State state = State::Down;
  int x = 0, y = 0;
  std::string tray_id;
};

struct TrayOptions {
  std::string id;
  std::vector<std::uint8_t> icon_rgba;  // square, straight alpha
  int icon_size = 32;
  std::vector<TrayMenuItem> menu;
  bool menu_on_left_click = false;
  std::function<void(App&, const std::string& item_id)> on_menu;
  std::function<void(App&, const TrayIconEvent&)> on_icon;
};

// A tray icon as a StatusNotifierItem on the session bus, with its menu as a
// com.canonical.dbusmenu object. The tray host draws both; a left click arrives as Activate,
// which never opens the menu, and the host opens the menu itself on a right click.
class Tray {
 public:
  // The error text when there is no session bus or the names cannot be exported.
  static Result<std::unique_ptr<Tray>> create(App& app, TrayOptions options);
  ~Tray();

  // The bus name under which the item is exported (for hosts and tests).
  const std::string& bus_name() const;

  struct Impl;

 private:
  explicit Tray(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumaquill::shell
