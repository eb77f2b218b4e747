/*
 * Puts a picture or a text on the desktop clipboard through GTK, or refuses both where there is no
 * display. A picture is encoded to PNG up front and kept on the heap; GTK calls back for the bytes
 * at each paste, and once more when it no longer needs them. Text is checked first and then handed
 * over whole, with no callback of ours.
 */
#include "platform/clipboard/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <vector>

#include "platform/image/png_codec.h"

namespace lumaquill::platform {
namespace {

const GtkTargetEntry kPngTarget[] = {{const_cast<gchar*>("image/png"), 0, 0}};

// The 8 is the unit size in bits, so the length counts bytes. GTK copies them, and the vector
// stays as it is for the next paste.
void serve_png(GtkClipboard*, GtkSelectionData* selection, guint, gpointer data) {
  const auto* png = static_cast<const std::vector<std::uint8_t>*>(data);
  gtk_selection_data_set(selection, gdk_atom_intern_static_string("image/png"), 8, png->data(),
                         static_cast<gint>(png->size()));
}

void drop_png(GtkClipboard*, gpointer data) {
  delete static_cast<std::vector<std::uint8_t>*>(data);
}

class GtkClipboardImpl final : public platform::Clipboard {
 public:
  std::string set_image(const platform::Image& image) override {
    // Encoded once here, not on every paste request.
    auto encoded = platform::encode_png(image, image.byte_size() / 4);
    if (!encoded) return std::move(encoded).error();
    auto* png = new std::vector<std::uint8_t>(*std::move(encoded));
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // On success GTK owns `png` and frees it through drop_png when the clipboard changes hands.
    if (!gtk_clipboard_set_with_data(clipboard, kPngTarget, G_N_ELEMENTS(kPngTarget), &serve_png,
                                     &drop_png, png)) {
      // A failed call does not run drop_png, so the bytes are still ours to free.
      delete png;
      return "cannot take ownership of the clipboard";
    }
    // A clipboard manager, where one runs, may keep the picture after the program exits.
    gtk_clipboard_set_can_store(clipboard, kPngTarget, G_N_ELEMENTS(kPngTarget));
    return {};
  }

  std::string set_text(std::string_view utf8) override {
    if (std::string problem = clipboard_text_problem(utf8); !problem.empty()) return problem;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The length is passed because a string_view need not end in a NUL; GTK copies the text, so
    // the view may die after the call.
    gtk_clipboard_set_text(clipboard, utf8.data(), static_cast<gint>(utf8.size()));
    // A null list lets a manager keep every form the text is offered in.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return {};
  }
};

class HeadlessClipboard final : public platform::Clipboard {
 public:
  std::string set_image(const platform::Image&) override { return unavailable(); }
  std::string set_text(std::string_view) override { return unavailable(); }

 private:
  static std::string unavailable() {
    return "the clipboard is only available while the program runs with a display";
  }
};

}  // namespace

std::string clipboard_text_problem(std::string_view utf8) {
  // Tested before the UTF-8 check, which also rejects a NUL when given a length and would report
  // the wrong reason.
  if (utf8.find('\0') != std::string_view::npos) {
    return "the text contains a NUL character (U+0000), which clipboard text cannot hold";
  }
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), nullptr)) {
    return "the text is not valid UTF-8";
  }
  return {};
}

std::unique_ptr<platform::Clipboard> make_gtk_clipboard() {
  return std::make_unique<GtkClipboardImpl>();
}

std::unique_ptr<platform::Clipboard> make_headless_clipboard() {
  return std::make_unique<HeadlessClipboard>();
}

}  // namespace lumaquill::platform
