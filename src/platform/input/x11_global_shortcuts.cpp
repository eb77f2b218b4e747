#include "platform/input/x11_global_shortcuts.h"

#include <array>
#include <optional>

#include "base/logging.h"
#include "platform/input/accelerator.h"

// Last: Xlib's macros (None, Status, KeyPress, ...) would clash with the headers above.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace lumaquill::platform {
namespace {

auto log() { return logger("lumaquill::shell::global_shortcuts"); }

// Caps Lock and Num Lock change the state a key event reports; each grab is made for every
// combination of the two so that the shortcut works whatever their state.
constexpr std::array<unsigned, 4> kLockVariants{0, LockMask, Mod2Mask, LockMask | Mod2Mask};
constexpr unsigned kRelevantMask = ControlMask | ShiftMask | Mod1Mask | Mod4Mask;

unsigned x_mask(std::uint8_t modifiers) {
  unsigned mask = 0;
  if (modifiers & kModControl) mask |= ControlMask;
  if (modifiers & kModAlt) mask |= Mod1Mask;
  if (modifiers & kModShift) mask |= ShiftMask;
  if (modifiers & kModSuper) mask |= Mod4Mask;
  return mask;
}

struct Key {
  unsigned keycode = 0;
  unsigned mask = 0;
  bool operator==(const Key&) const = default;
};

struct Registration {
  std::string text;  // as registered; the payload's `shortcut`
  std::uint32_t id = 0;
  std::string keysym;
  Key key;
  std::string owner;
  std::uint64_t handler = 0;
  bool pressed = false;
};

struct Impl {
  GdkDisplay* gdk_display = nullptr;
  Display* display = nullptr;
  GdkWindow* root = nullptr;
  ::Window root_xid = 0;
  GlobalShortcuts::Deliver deliver;
  std::vector<Registration> registrations;
  std::uint32_t next_id = 1;
  gulong keys_changed = 0;

  std::optional<unsigned> keycode_of(const std::string& keysym) const {
    const KeySym sym = XStringToKeysym(keysym.c_str());
    if (sym == NoSymbol) return std::nullopt;
    const KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0) return std::nullopt;
    return code;
  }

  // X errors on GDK's display are caught with GDK's trap (an error handler plus XSync), which
  // keeps the trap's state per display instead of in a process-wide variable.
  int grab_one(Key key, unsigned variant) {
    gdk_x11_display_error_trap_push(gdk_display);
    XGrabKey(display, static_cast<int>(key.keycode), key.mask | variant, root_xid, False,
             GrabModeAsync, GrabModeAsync);
    return gdk_x11_display_error_trap_pop(gdk_display);
  }

  void ungrab(Key key, std::size_t variants = kLockVariants.size()) {
    gdk_x11_display_error_trap_push(gdk_display);
    for (std::size_t i = 0; i < variants; ++i) {
      XUngrabKey(display, static_cast<int>(key.keycode), key.mask | kLockVariants[i], root_xid);
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display);
    XFlush(display);
  }

  // On a failure nothing of this key stays grabbed.
  Result<void> grab(Key key, const std::string& text) {
    for (std::size_t i = 0; i < kLockVariants.size(); ++i) {
      const int error = grab_one(key, kLockVariants[i]);
      if (error == 0) continue;
      ungrab(key, i);
      if (error == BadAccess) return Error{text + ": grabbed by another client"};
      return Error{text + ": cannot grab the key (X error " + std::to_string(error) + ")"};
    }
    return Ok{};
  }

  const Registration* find(Key key) const {
    for (const auto& r : registrations) {
      if (r.key == key) return &r;
    }
    return nullptr;
  }

  void on_key(const XKeyEvent& event, bool press) {
    if (press) {
      const Key key{event.keycode, event.state & kRelevantMask};
      for (auto& r : registrations) {
        if (r.key != key) continue;
        // A held key repeats its press (detectable auto-repeat sends no releases in between):
        // one Pressed until the key is let go.
        if (r.pressed) return;
        r.pressed = true;
        send(r, "Pressed");
        return;
      }
      return;
    }
    // The release may come after the modifiers were let go: it is matched by the key alone.
    for (auto& r : registrations) {
      if (r.pressed && r.key.keycode == event.keycode) {
        r.pressed = false;
        send(r, "Released");
        return;
      }
    }
  }

  void send(const Registration& r, const char* state) {
    deliver(r.owner, r.handler, {{"shortcut", r.text}, {"id", r.id}, {"state", state}});
  }

  bool is_ours(const XKeyEvent& event, bool press) const {
    for (const auto& r : registrations) {
      if (r.key.keycode != event.keycode) continue;
      if (!press || r.key.mask == (event.state & kRelevantMask)) return true;
    }
    return false;
  }

  static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const auto* e = static_cast<XEvent*>(xevent);
    if (e->type != KeyPress && e->type != KeyRelease) return GDK_FILTER_CONTINUE;
    if (e->xkey.window != self->root_xid) return GDK_FILTER_CONTINUE;
    const bool press = e->type == KeyPress;
    if (!self->is_ours(e->xkey, press)) return GDK_FILTER_CONTINUE;
    self->on_key(e->xkey, press);
    return GDK_FILTER_REMOVE;
  }

  // A new keyboard layout can move keys to other key codes: the grabs follow.
  void regrab() {
    for (auto& r : registrations) {
      const auto code = keycode_of(r.keysym);
      if (code && *code == r.key.keycode) continue;
      if (r.key.keycode != 0) ungrab(r.key);
      r.key.keycode = 0;
      r.pressed = false;
      if (!code) {
        log()->warn("shortcut {} has no key on the new keyboard layout", r.text);
        continue;
      }
      const Key key{*code, r.key.mask};
      if (auto grabbed = grab(key, r.text); !grabbed) {
        log()->warn("shortcut {} after a keyboard change: {}", r.text, grabbed.error());
        continue;
      }
      r.key = key;
    }
  }
};

class X11GlobalShortcuts final : public GlobalShortcuts {
 public:
  explicit X11GlobalShortcuts(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
  ~X11GlobalShortcuts() override;
  X11GlobalShortcuts(const X11GlobalShortcuts&) = delete;
  X11GlobalShortcuts& operator=(const X11GlobalShortcuts&) = delete;

  Result<void> add(const std::vector<std::string>& accelerators, const std::string& owner,
                   std::uint64_t handler) override;
  Result<void> remove(const std::vector<std::string>& accelerators) override;
  void remove_all() override;
  Result<bool> holds(const std::string& accelerator) const override;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace

Result<std::unique_ptr<GlobalShortcuts>> make_x11_global_shortcuts(
    GlobalShortcuts::Deliver deliver) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return Error{"global shortcuts need an X11 display"};
  }
  auto impl = std::make_unique<Impl>();
  impl->gdk_display = display;
  impl->display = GDK_DISPLAY_XDISPLAY(display);
  impl->root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  impl->root_xid = GDK_WINDOW_XID(impl->root);
  impl->deliver = std::move(deliver);
  // Holding a key then gives repeated presses and one release at the end, instead of a
  // release-press pair per repeat.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(impl->display, True, &supported);
  if (!supported) log()->warn("the X server cannot report auto-repeat; held keys repeat");
  gdk_window_add_filter(impl->root, &Impl::filter, impl.get());
  impl->keys_changed =
      g_signal_connect_swapped(gdk_keymap_get_for_display(display), "keys-changed",
                               G_CALLBACK(+[](Impl* self) { self->regrab(); }), impl.get());
  return std::unique_ptr<GlobalShortcuts>(std::make_unique<X11GlobalShortcuts>(std::move(impl)));
}

X11GlobalShortcuts::~X11GlobalShortcuts() {
  remove_all();
  g_signal_handler_disconnect(gdk_keymap_get_for_display(impl_->gdk_display), impl_->keys_changed);
  gdk_window_remove_filter(impl_->root, &Impl::filter, impl_.get());
}

Result<void> X11GlobalShortcuts::add(const std::vector<std::string>& accelerators,
                                     const std::string& owner, std::uint64_t handler) {
  // Everything is checked before the first grab, so that a refusal leaves no trace.
  std::vector<Registration> added;
  for (const std::string& text : accelerators) {
    const auto parsed = parse_accelerator(text);
    if (!parsed) return Error{"invalid accelerator " + text};
    const auto code = impl_->keycode_of(parsed->keysym);
    if (!code) return Error{text + ": no key on this keyboard"};
    const Key key{*code, x_mask(parsed->modifiers)};
    bool taken = impl_->find(key) != nullptr;
    for (const auto& a : added) taken = taken || a.key == key;
    if (taken) return Error{"shortcut " + text + " is already registered"};
    added.push_back({text, 0, parsed->keysym, key, owner, handler, false});
  }
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (auto grabbed = impl_->grab(added[i].key, added[i].text); !grabbed) {
      for (std::size_t j = 0; j < i; ++j) impl_->ungrab(added[j].key);
      return grabbed;
    }
  }
  for (auto& a : added) {
    a.id = impl_->next_id++;
    impl_->registrations.push_back(std::move(a));
  }
  return Ok{};
}

Result<void> X11GlobalShortcuts::remove(const std::vector<std::string>& accelerators) {
  std::vector<Accelerator> parsed;
  for (const std::string& text : accelerators) {
    auto a = parse_accelerator(text);
    if (!a) return Error{"invalid accelerator " + text};
    parsed.push_back(std::move(*a));
  }
  auto& regs = impl_->registrations;
  for (const Accelerator& a : parsed) {
    const auto code = impl_->keycode_of(a.keysym);
    const unsigned mask = x_mask(a.modifiers);
    for (auto it = regs.begin(); it != regs.end(); ++it) {
      // A registration whose key left the keyboard layout is still found by its key name.
      const bool same = it->key.keycode != 0 ? code && it->key == Key{*code, mask}
                                             : it->keysym == a.keysym && it->key.mask == mask;
      if (!same) continue;
      if (it->key.keycode != 0) impl_->ungrab(it->key);
      regs.erase(it);
      break;
    }
  }
  return Ok{};
}

void X11GlobalShortcuts::remove_all() {
  for (const auto& r : impl_->registrations) {
    if (r.key.keycode != 0) impl_->ungrab(r.key);
  }
  impl_->registrations.clear();
}

Result<bool> X11GlobalShortcuts::holds(const std::string& accelerator) const {
  const auto parsed = parse_accelerator(accelerator);
  if (!parsed) return Error{"invalid accelerator " + accelerator};
  const auto code = impl_->keycode_of(parsed->keysym);
  if (!code) return false;
  return impl_->find(Key{*code, x_mask(parsed->modifiers)}) != nullptr;
}

}  // namespace lumaquill::platform
