/*
 * Puts up the tray icon, brings the main window into view at start, and reacts to the tray and to
 * a second start of the program. setup_hook creates the tray first, and a failure there is
 * returned before the window is placed. The "show" menu entry, a left click on the icon and a
 * second start all end in the same show_main.
 */
#include "app/setup_hook.h"

#include "app/window_placement.h"
#include "shell/desktop/tray.h"

namespace lumaquill {
namespace {

// Shows before focusing, since a hidden window cannot take the focus. Without a window labelled
// "main" it does nothing.
void show_main(shell::App& app) {
  if (shell::Window* main = app.window("main")) {
    main->show();
    main->set_focus();
  }
}

void place_main_window(shell::App& app) {
  shell::Window* main = app.window("main");
  if (main == nullptr) return;
  auto listed = app.platform().monitors->monitors();
  // A failed query becomes a null pointer, so the next check treats it like an empty list and
  // leaves the window where it is.
  auto* monitors = (listed ? &*listed : nullptr);
  if (monitors == nullptr || monitors->empty()) return;
  std::vector<PlacementRect> rects;
  std::optional<size_t> primary;
  for (size_t i = 0; i < monitors->size(); ++i) {
    const auto& b = (*monitors)[i].bounds;
    rects.push_back({b.x, b.y, b.width, b.height});
    // The first monitor marked primary wins. The index also fits `rects`, because each monitor
    // adds one rectangle in the same order.
    if ((*monitors)[i].primary && !primary) primary = i;
  }
  const shell::WindowGeometry g = main->geometry();
  if (auto to = placement_for({g.x, g.y, g.width, g.height}, rects, primary)) {
    main->set_position(to->x, to->y);
  }
}

}  // namespace

void on_tray_menu_event(shell::App& app, const std::string& id) {
  // The ids are those given to the menu items in setup_hook; an unknown id is ignored.
  if (id == "quit") {
    app.request_exit(0);
  } else if (id == "show") {
    show_main(app);
  }
}

void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event) {
  if (event.kind == shell::TrayIconEvent::Kind::Click &&
      event.button == shell::TrayIconEvent::Button::Left) {
    show_main(app);
  }
}

Result<void> setup_hook(shell::App& app) {
  // "quit" is made first, "show" second; the menu lists "show" first.
  const shell::TrayMenuItem quit{"quit", "Quit", true};
  const shell::TrayMenuItem show{"show", "Show Editor", true};
  shell::TrayOptions tray;
  tray.id = "tray";
  const auto& icon = app.context().default_window_icon;
  tray.icon_rgba.assign(icon.begin(), icon.end());
  tray.icon_size = shell::kDefaultIconSize;
  tray.menu = {show, quit};
  // A left click belongs to on_tray_icon_event, which shows the main window, so it must not open
  // the menu as well.
  tray.menu_on_left_click = false;
  tray.on_menu = &on_tray_menu_event;
  tray.on_icon = &on_tray_icon_event;
  auto created = shell::Tray::create(app, std::move(tray));
  if (!created) return Error{std::move(created).error()};
  app.set_tray(*std::move(created));

  place_main_window(app);
  return Ok{};
}

void on_second_instance(shell::App& app, std::vector<std::string>, std::string) { show_main(app); }

}  // namespace lumaquill
