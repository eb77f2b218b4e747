/*
 * Shows a tray icon with a flat menu by exporting two D-Bus objects, one for the icon and one for
 * its menu. create connects to the session bus, registers both objects, requests a bus name and
 * then watches for the tray watcher, to which the item announces itself. From then on the desktop
 * drives the code: the vtable functions read the options held in Impl to answer properties and
 * layouts, and turn clicks into tasks on the main loop. Impl's address is the callback data
 * throughout, so it must stay put until its destructor has withdrawn the registrations.
 */
#include "shell/desktop/tray.h"

#include <gio/gio.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "base/glib_ptr.h"
#include "shell/core/app.h"
#include "shell/core/logging.h"

namespace lumaquill::shell {
namespace {

auto log() { return logger("lumaquill::shell::tray"); }

using NodeInfoPtr = GPtr<GDBusNodeInfo, g_dbus_node_info_unref>;

// The host finds the icon at this path and learns the menu's path from the "Menu" property, which
// uses the same constant as the registration.
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";

// GLib checks incoming calls against this description before item_method sees them, so the
// unpacking formats there rely on the argument types here. Change both together.
constexpr const char* kItemXml = R"XML(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

// The signatures here must agree with the g_variant_get and g_variant_new formats in menu_method.
// A mismatched call is turned away by GLib; a mismatched reply is not sent as a normal result.
constexpr const char* kMenuXml = R"XML(
<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
  </interface>
</node>)XML";

}  // namespace

struct Tray::Impl {
  App& app;
  // Read on each request from the bus, and the source of the menu ids: reordering `menu` would
  // change which item an id means.
  TrayOptions options;
  std::string bus_name;
  GObjectPtr<GDBusConnection> bus;
  NodeInfoPtr item_info;
  NodeInfoPtr menu_info;
  // For these four ids 0 means not set up, which the destructor relies on after a partial create.
  guint item_registration = 0;
  guint menu_registration = 0;
  guint name_owner = 0;
  guint watcher_watch = 0;

  // Also when a half-made tray fails: no exported object may keep pointing here.
  ~Impl() {
    // The body runs before the members are destroyed, so `bus` is still alive here. If connecting
    // failed, all four ids are 0 and `bus` isn't touched.
    if (watcher_watch != 0) g_bus_unwatch_name(watcher_watch);
    if (name_owner != 0) g_bus_unown_name(name_owner);
    if (item_registration != 0) g_dbus_connection_unregister_object(bus.get(), item_registration);
    if (menu_registration != 0) g_dbus_connection_unregister_object(bus.get(), menu_registration);
  }

  // Menu ids on the bus: 0 is the root, item i has id i + 1.
  GVariant* item_properties(int id) const {
    GVariantBuilder props;
    g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
    if (id == 0) {
      // This tells the host that the root has children to show; the items themselves carry no such
      // property, as the menu has one level.
      g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    } else {
      const TrayMenuItem& item = options.menu[static_cast<size_t>(id - 1)];
      g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(item.text.c_str()));
      g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(item.enabled));
      g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&props);
  }

  // With three items, ids 0 to 3 are valid. The root counts as valid, so code that needs a real
  // item must exclude 0 itself, as menu_event does.
  bool valid_id(int id) const { return id >= 0 && id <= static_cast<int>(options.menu.size()); }

  // The ids a group call names that are no item, in call order.
  GVariant* unknown_ids(const std::vector<int>& ids) const {
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("ai"));
    for (int id : ids) {
      if (!valid_id(id)) g_variant_builder_add(&out, "i", id);
    }
    return g_variant_builder_end(&out);
  }

  // Builds the (id, properties, children) triple of the menu protocol. Only the root gets
  // children, and a depth of 0 leaves them out. Depth -1 means no limit: it becomes -2 for the
  // items, which end the recursion anyway because their id isn't 0.
  GVariant* layout(int id, int depth) const {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (id == 0 && depth != 0) {
      for (int i = 1; i <= static_cast<int>(options.menu.size()); ++i) {
        g_variant_builder_add(&children, "v", layout(i, depth - 1));
      }
    }
    // "@a{sv}" consumes the floating properties, and "av" ends the builder and takes its content,
    // so neither needs freeing.
    return g_variant_new("(i@a{sv}av)", id, item_properties(id), &children);
  }

  GVariant* icon_pixmap() const {
    // ARGB32 in network byte order, as the protocol asks.
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    const int n = options.icon_size;
    // The buffer must hold exactly four bytes per pixel of a square icon: size 22 needs 22 * 22 *
    // 4 = 1936. Any other length yields an empty list instead of reading past the end.
    if (options.icon_rgba.size() == static_cast<size_t>(n * n * 4)) {
      std::vector<std::uint8_t> argb(options.icon_rgba.size());
      for (size_t i = 0; i + 3 < argb.size(); i += 4) {
        // Moves alpha from last to first: RGBA bytes 10 20 30 FF become FF 10 20 30. Working in
        // bytes gives the same order on any machine.
        argb[i] = options.icon_rgba[i + 3];
        argb[i + 1] = options.icon_rgba[i];
        argb[i + 2] = options.icon_rgba[i + 1];
        argb[i + 3] = options.icon_rgba[i + 2];
      }
      // GLib copies the data, so `argb` may go out of scope afterwards.
      GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
      g_variant_builder_add(&pixmaps, "(ii@ay)", n, n, bytes);
    }
    return g_variant_builder_end(&pixmaps);
  }

  void menu_event(int id, const char* event) {
    // Hosts also send events such as "hovered" or "opened"; those, the root and unknown ids are
    // dropped without an error.
    if (std::string_view(event) != "clicked" || id <= 0 || !valid_id(id)) return;
    // Copied now, so the task carries the item's own id and does not look it up again when it
    // runs.
    const std::string item = options.menu[static_cast<size_t>(id - 1)].id;
    // Handlers may end the process; run them outside the D-Bus dispatch.
    app.run_on_main([this, item] {
      if (options.on_menu) options.on_menu(app, item);
    });
  }

  // The host reports a click as one call with no press or release, so both states are made up here
  // and queued in the order Down, Up.
  void icon_click(TrayIconEvent::Button button, int x, int y) {
    for (auto state : {TrayIconEvent::State::Down, TrayIconEvent::State::Up}) {
      TrayIconEvent e{TrayIconEvent::Kind::Click, button, state, x, y, options.id};
      app.run_on_main([this, e] {
        if (options.on_icon) options.on_icon(app, e);
      });
    }
  }

  // No callback is given, so the reply is not awaited and a failure goes unnoticed; the next
  // watcher to appear triggers a new attempt.
  void register_with_watcher() {
    g_dbus_connection_call(bus.get(), "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem",
                           g_variant_new("(s)", bus_name.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, nullptr, nullptr);
  }
};

namespace {

void item_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                 GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  auto* t = static_cast<Tray::Impl*>(data);
  const std::string_view m = method;
  // Must be handled before the unpacking below: Scroll carries an int and a string, which "(ii)"
  // would not fit.
  if (m == "Scroll") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  int x = 0, y = 0;
  g_variant_get(params, "(ii)", &x, &y);
  if (m == "Activate") {
    // The desktop's three actions map to buttons: Activate is left, SecondaryActivate is middle
    // and ContextMenu is right. The click is queued first and the call answered after, so the host
    // never waits for a handler.
    t->icon_click(TrayIconEvent::Button::Left, x, y);
  } else if (m == "SecondaryActivate") {
    t->icon_click(TrayIconEvent::Button::Middle, x, y);
  } else if (m == "ContextMenu") {
    t->icon_click(TrayIconEvent::Button::Right, x, y);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* item_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                        GError**, gpointer data) {
  auto* t = static_cast<Tray::Impl*>(data);
  const std::string_view p = name;
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  // Hosts list and remember items by these, so they name the application, not the icon.
  if (p == "Id") return g_variant_new_string(t->app.context().config.identifier.c_str());
  if (p == "Title") return g_variant_new_string(t->app.context().config.product_name.c_str());
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "WindowId") return g_variant_new_int32(0);
  if (p == "IconPixmap") return t->icon_pixmap();
  // An empty tooltip still needs the full structure: icon name, pixmap list, title and text. The
  // "@" slot takes a ready-made empty array.
  if (p == "ToolTip") {
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), "", "");
  }
  // Tells the host to open the menu on a left click instead of calling Activate.
  if (p == "ItemIsMenu") return g_variant_new_boolean(t->options.menu_on_left_click);
  if (p == "Menu") return g_variant_new_object_path(kMenuPath);
  return g_variant_new_string("");  // the icon names: the pixmap is the icon
}

// The `ai` argument at `index` of a call.
std::vector<int> int_array(GVariant* params, size_t index) {
  const GVariantPtr array(g_variant_get_child_value(params, index));
  gsize n = 0;
  const auto* items =
      static_cast<const gint32*>(g_variant_get_fixed_array(array.get(), &n, sizeof(gint32)));
  // The elements live in memory owned by `array`, which is released on return, so they are copied
  // out.
  return std::vector<int>(items, items + n);
}

void menu_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                 GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  auto* t = static_cast<Tray::Impl*>(data);
  const std::string_view m = method;
  if (m == "GetLayout") {
    int parent = 0, depth = -1;
    // The property names asked for are skipped by passing null, so a reply holds all properties of
    // an item, whichever were named.
    g_variant_get(params, "(ii@as)", &parent, &depth, nullptr);
    if (!t->valid_id(parent)) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                 "no such item");
      return;
    }
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", 1u, t->layout(parent, depth)));
  } else if (m == "GetGroupProperties") {
    std::vector<int> ids = int_array(params, 0);
    if (ids.empty()) {  // no ids asks for every item
      for (int id = 0; t->valid_id(id); ++id) ids.push_back(id);
    }
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    for (int id : ids) {
      // Unknown ids are left out without an error, so the reply can be shorter than the request.
      if (t->valid_id(id)) g_variant_builder_add(&out, "(i@a{sv})", id, t->item_properties(id));
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
  } else if (m == "GetProperty") {
    int id = 0;
    const char* name = nullptr;
    g_variant_get(params, "(i&s)", &id, &name);
    // item_properties returns a floating value, while GVariantPtr drops a reference it must own;
    // sinking makes it ours. An unknown id and an unknown name both end in the same error below.
    const GVariantPtr props(t->valid_id(id) ? g_variant_ref_sink(t->item_properties(id)) : nullptr);
    const GVariantPtr value(props ? g_variant_lookup_value(props.get(), name, nullptr) : nullptr);
    if (!value) {
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                 "no such property");
      return;
    }
    // `value` is not floating, so the reply takes its own reference and the pointer here still
    // releases its own.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value.get()));
  } else if (m == "Event") {
    int id = 0;
    const char* event = nullptr;
    g_variant_get(params, "(i&svu)", &id, &event, nullptr, nullptr);
    t->menu_event(id, event);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (m == "EventGroup") {
    std::vector<std::pair<int, std::string>> events;
    GVariantIter* iter = nullptr;
    g_variant_get(params, "(a(isvu))", &iter);
    GVariantIterPtr iter_owner(iter);
    int id = 0;
    const char* event = nullptr;
    GVariant* payload = nullptr;
    guint32 stamp = 0;
    // "&s" lends a pointer into the message, so each name is copied into `events`. The loop frees
    // `payload` at each step and when it runs to its end; leaving early would leak it.
    while (g_variant_iter_loop(iter, "(i&svu)", &id, &event, &payload, &stamp)) {
      events.emplace_back(id, event);
    }
    iter_owner.reset();
    std::vector<int> ids;
    for (const auto& e : events) ids.push_back(e.first);
    // Sunk because it is used twice, for the count and then in the reply. With three items, ids 1
    // and 9 deliver the first and report 9, while 9 and 10 give the error. An empty call passes
    // with an empty reply.
    const GVariantPtr unknown(g_variant_ref_sink(t->unknown_ids(ids)));
    if (!ids.empty() && g_variant_n_children(unknown.get()) == ids.size()) {
      // The protocol answers an error when no event names an item.
      g_dbus_method_invocation_return_dbus_error(invocation, "com.canonical.dbusmenu.Error",
                                                 "no such item");
      return;
    }
    // Runs after the check, so a call answered with an error has queued nothing.
    for (const auto& [item, name] : events) t->menu_event(item, name.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", unknown.get()));
  } else if (m == "AboutToShow") {
    // The menu is complete from the start, so the host need not fetch it again before showing it.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (m == "AboutToShowGroup") {
    // The menu never changes, so no item needs an update; only unknown ids are reported.
    GVariant* none = g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", none, t->unknown_ids(int_array(params, 0))));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation,
                                               "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

GVariant* menu_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                        GError**, gpointer) {
  const std::string_view p = name;
  if (p == "Version") return g_variant_new_uint32(3);
  if (p == "TextDirection") return g_variant_new_string("ltr");
  if (p == "Status") return g_variant_new_string("normal");
  // What remains is IconThemePath, an array of strings, so the fallback must have that type.
  return g_variant_new_strv(nullptr, 0);
}

// The null slot is the property setter: both interfaces are read-only.
const GDBusInterfaceVTable kItemVTable = {item_method, item_property, nullptr, {}};
const GDBusInterfaceVTable kMenuVTable = {menu_method, menu_property, nullptr, {}};

// GLib also calls this when the watcher is already running as the watch begins, which covers the
// first registration; create makes no separate one.
void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer data) {
  static_cast<Tray::Impl*>(data)->register_with_watcher();
}

}  // namespace

Tray::Tray(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Tray::~Tray() = default;

const std::string& Tray::bus_name() const { return impl_->bus_name; }

Result<std::unique_ptr<Tray>> Tray::create(App& app, TrayOptions options) {
  // Allocated on the heap because the address is handed to GLib below. Moving the unique_ptr into
  // the Tray at the end leaves that address unchanged.
  auto impl = std::unique_ptr<Impl>(new Impl{app, std::move(options)});
  GErrorPtr gerror;
  impl->bus.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(gerror)));
  // Reads `gerror` when called, so it adds the message of the step that just failed. Returning
  // early destroys `impl`, which takes back whatever was registered so far.
  auto fail = [&](const std::string& what) {
    return Error{what + (gerror ? std::string(": ") + gerror->message : "")};
  };
  if (!impl->bus) return fail("no session bus for the tray icon");
  impl->item_info.reset(g_dbus_node_info_new_for_xml(kItemXml, out(gerror)));
  // The menu is parsed only if the item was, which keeps the first error intact and lets the one
  // check below cover both.
  impl->menu_info.reset(impl->item_info ? g_dbus_node_info_new_for_xml(kMenuXml, out(gerror))
                                        : nullptr);
  if (!impl->menu_info) return fail("tray interfaces");
  impl->item_registration =
      g_dbus_connection_register_object(impl->bus.get(), kItemPath, impl->item_info->interfaces[0],
                                        &kItemVTable, impl.get(), nullptr, out(gerror));
  if (impl->item_registration == 0) return fail("cannot export the tray item");
  impl->menu_registration =
      g_dbus_connection_register_object(impl->bus.get(), kMenuPath, impl->menu_info->interfaces[0],
                                        &kMenuVTable, impl.get(), nullptr, out(gerror));
  if (impl->menu_registration == 0) return fail("cannot export the tray menu");
  // The process id keeps two running copies apart: process 4242 asks for
  // "org.kde.StatusNotifierItem-4242-1".
  impl->bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  // Requested after both objects are exported and before the watch starts, so a host told about
  // this name finds the icon and menu in place.
  impl->name_owner =
      g_bus_own_name_on_connection(impl->bus.get(), impl->bus_name.c_str(),
                                   G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr, nullptr);
  // A tray host may come and go; register with each watcher that appears.
  impl->watcher_watch = g_bus_watch_name_on_connection(
      impl->bus.get(), "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
      on_watcher_appeared, nullptr, impl.get(), nullptr);
  log()->info("tray icon exported as {}", impl->bus_name);
  return std::unique_ptr<Tray>(new Tray(std::move(impl)));
}

}  // namespace lumaquill::shell
