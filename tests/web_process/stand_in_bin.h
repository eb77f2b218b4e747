#pragma once

#include <glib-object.h>

namespace lumaquill::web_process::testing {

// A stand-in for GStreamer's bin, found by its name and its "element-added" signal: one type in
// the test program, whichever test makes it first.
struct Bin {
  GObject parent;
};
struct BinClass {
  GObjectClass parent;
};

inline GType bin_type() {
  static GType type = [] {
    return g_type_register_static_simple(
        G_TYPE_OBJECT, "GstBin", sizeof(BinClass),
        [](gpointer klass, gpointer) {
          g_signal_new("element-added", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_FIRST, 0, nullptr,
                       nullptr, nullptr, G_TYPE_NONE, 1, G_TYPE_OBJECT);
        },
        sizeof(Bin), nullptr, GTypeFlags(0));
  }();
  return type;
}

}  // namespace lumaquill::web_process::testing
