/*
 * Hooks every bin's "element-added" once per process and picks out VP9 encoders placed in the
 * engine's encoder bin. Nothing is changed at that moment: the hook only connects to the encoder's
 * deadline and speed notifications. When either fires, the handler asks the parent bin for its
 * latency mode and, if that is realtime, overwrites both values.
 */
#include "web_process/vpx_realtime.h"

#include <glib-object.h>

#include <atomic>
#include <cstring>

#include "base/glib_ptr.h"
#include "web_process/bin_watch.h"

namespace lumaquill::web_process {
namespace {

constexpr const char* kEngineEncoderBin = "WebKitVideoEncoder";
constexpr const char* kVp9Encoder = "GstVP9Enc";

// Compares fundamental types, so any object class passes for G_TYPE_OBJECT, while an int property
// fails for G_TYPE_INT64.
bool has_property(GObject* object, const char* name, GType type) {
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), name);
  return spec != nullptr && G_TYPE_FUNDAMENTAL(spec->value_type) == G_TYPE_FUNDAMENTAL(type);
}

// Whether the engine's bin around `encoder` was asked for its realtime latency mode.
bool realtime_asked(GObject* encoder) {
  if (!has_property(encoder, "parent", G_TYPE_OBJECT)) return false;
  GObject* parent = nullptr;
  g_object_get(encoder, "parent", &parent, nullptr);
  // g_object_get returned a new reference, which this pointer releases on every return below.
  const GObjectPtr<GObject> bin(parent);
  if (!bin) return false;
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(bin.get()), "latency-mode");
  if (spec == nullptr || !G_IS_PARAM_SPEC_ENUM(spec)) return false;
  const GEnumValue* wanted =
      g_enum_get_value_by_nick(G_PARAM_SPEC_ENUM(spec)->enum_class, "realtime");
  int mode = -1;
  g_object_get(bin.get(), "latency-mode", &mode, nullptr);
  return wanted != nullptr && mode == wanted->value;
}

// After each of the engine's settings of the encoder's speed or deadline: the engine sets them
// once, after the element joined its bin and before the first picture.
void on_speed_set(GObject* encoder, GParamSpec*, gpointer) {
  gint64 deadline = 0;
  int speed = 0;
  g_object_get(encoder, "deadline", &deadline, "cpu-used", &speed, nullptr);
  // Also ends the recursion: the g_object_set below notifies again, and that nested call finds 1
  // and 8 and returns. A deadline of 1 with speed 4 still goes on.
  if (deadline == kVpxRealtimeDeadline && speed == kVpxRealtimeSpeed) return;
  if (!realtime_asked(encoder)) return;
  g_object_set(encoder, "deadline", static_cast<gint64>(kVpxRealtimeDeadline), "cpu-used",
               kVpxRealtimeSpeed, nullptr);
  if (has_property(encoder, "row-mt", G_TYPE_BOOLEAN))
    g_object_set(encoder, "row-mt", TRUE, nullptr);
}

gboolean on_element_added(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
  if (count < 2 || !G_VALUE_HOLDS_OBJECT(&params[0]) || !G_VALUE_HOLDS_OBJECT(&params[1])) {
    return TRUE;
  }
  auto* bin = static_cast<GObject*>(g_value_get_object(&params[0]));
  auto* element = static_cast<GObject*>(g_value_get_object(&params[1]));
  if (bin == nullptr || element == nullptr) return TRUE;
  if (std::strcmp(G_OBJECT_TYPE_NAME(bin), kEngineEncoderBin) != 0) return TRUE;
  // The types matter as well as the names: on_speed_set has g_object_get write a gint64 and an int
  // straight into its locals.
  if (std::strcmp(G_OBJECT_TYPE_NAME(element), kVp9Encoder) != 0 ||
      !has_property(element, "deadline", G_TYPE_INT64) ||
      !has_property(element, "cpu-used", G_TYPE_INT)) {
    return TRUE;
  }
  g_signal_connect(element, "notify::deadline", G_CALLBACK(on_speed_set), nullptr);
  g_signal_connect(element, "notify::cpu-used", G_CALLBACK(on_speed_set), nullptr);
  return TRUE;  // stays for every later encoder
}

}  // namespace

bool watch_engine_vpx_encoders() {
  static std::atomic<bool> watching{false};
  return watch_bins_once(watching, on_element_added, [] {});
}

}  // namespace lumaquill::web_process
