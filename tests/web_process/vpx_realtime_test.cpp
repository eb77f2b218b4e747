/*
 * Checks which encoders the watch switches to libvpx's realtime settings, using small GObject
 * types registered under the names it looks for. A test first makes the bin's class exist, then
 * starts the watch, then plays the engine's part: it links an encoder to a bin, emits
 * "element-added" and sets the encoder's properties. Reading the properties back shows what the
 * watch changed and what it left alone. The types and the watch last for the whole process, so the
 * tests must work in any order.
 */
#include "web_process/vpx_realtime.h"

#include <glib-object.h>
#include <gtest/gtest.h>

#include "base/glib_ptr.h"
#include "web_process/stand_in_bin.h"

namespace lumaquill::web_process {
namespace {

// Stand-ins for the types the watch finds by name besides GStreamer's bin: the engine's encoder
// bin with its latency mode, and libvpx's encoder element with the properties the engine sets.
using testing::Bin;
using testing::bin_type;
using testing::BinClass;

// GLib keeps the pointer to the values instead of copying them, hence the static array, and the
// all-zero entry marks its end. The numbers 0 and 1 are the ones the cases pass as latency_mode.
GType latency_mode_type() {
  static const GEnumValue values[] = {
      {0, "Optimize for encoding quality", "quality"},
      {1, "Optimize for low latency", "realtime"},
      {0, nullptr, nullptr},
  };
  static GType type = g_enum_register_static("LqTestLatencyMode", values);
  return type;
}

// The parent must stay the first member: GObject treats a pointer to the instance as a pointer to
// its parent, and the casts below rely on it.
struct EngineBin {
  Bin parent;
  int latency_mode;
};

GType engine_bin_type() {
  static GType type = [] {
    return g_type_register_static_simple(
        bin_type(), "WebKitVideoEncoder", sizeof(BinClass),
        [](gpointer klass, gpointer) {
          auto* object_class = G_OBJECT_CLASS(klass);
          object_class->set_property = [](GObject* o, guint, const GValue* v, GParamSpec*) {
            reinterpret_cast<EngineBin*>(o)->latency_mode = g_value_get_enum(v);
          };
          object_class->get_property = [](GObject* o, guint, GValue* v, GParamSpec*) {
            g_value_set_enum(v, reinterpret_cast<EngineBin*>(o)->latency_mode);
          };
          // The default of 1 is only declared. Without a construct flag GObject does not apply it,
          // so a new bin holds 0 until the property is set.
          g_object_class_install_property(
              object_class, 1,
              g_param_spec_enum("latency-mode", nullptr, nullptr, latency_mode_type(), 1,
                                G_PARAM_READWRITE));
        },
        sizeof(EngineBin), nullptr, GTypeFlags(0));
  }();
  return type;
}

struct Encoder {
  GObject parent;
  gint64 deadline;
  int cpu_used;
  int threads;
  gboolean row_mt;
  GObject* owner;
};

// Starts at 1 because GObject does not accept 0 as a property's id.
enum EncoderProperty { kDeadline = 1, kCpuUsed, kThreads, kRowMt, kParent };

GType encoder_type(const char* name) {
  // One function serves several type names, so a single static type would not do. The lookup by
  // name lets the cases that share "GstVP9Enc" use one registration, as a name can be registered
  // only once.
  const GType existing = g_type_from_name(name);
  if (existing != 0) return existing;
  return g_type_register_static_simple(
      G_TYPE_OBJECT, name, sizeof(GObjectClass),
      [](gpointer klass, gpointer) {
        auto* object_class = G_OBJECT_CLASS(klass);
        object_class->set_property = [](GObject* o, guint id, const GValue* v, GParamSpec*) {
          auto* e = reinterpret_cast<Encoder*>(o);
          switch (id) {
            case kDeadline:
              e->deadline = g_value_get_int64(v);
              break;
            case kCpuUsed:
              e->cpu_used = g_value_get_int(v);
              break;
            case kThreads:
              e->threads = g_value_get_int(v);
              break;
            case kRowMt:
              e->row_mt = g_value_get_boolean(v);
              break;
            case kParent:
              // The pointer is stored without taking a reference, so the encoder does not keep its
              // bin alive.
              e->owner = G_OBJECT(g_value_get_object(v));
              break;
          }
        };
        object_class->get_property = [](GObject* o, guint id, GValue* v, GParamSpec*) {
          auto* e = reinterpret_cast<Encoder*>(o);
          switch (id) {
            case kDeadline:
              g_value_set_int64(v, e->deadline);
              break;
            case kCpuUsed:
              g_value_set_int(v, e->cpu_used);
              break;
            case kThreads:
              g_value_set_int(v, e->threads);
              break;
            case kRowMt:
              g_value_set_boolean(v, e->row_mt);
              break;
            case kParent:
              g_value_set_object(v, e->owner);
              break;
          }
        };
        const auto rw = G_PARAM_READWRITE;
        g_object_class_install_property(
            object_class, kDeadline,
            g_param_spec_int64("deadline", nullptr, nullptr, 0, G_MAXINT64, 1000000, rw));
        g_object_class_install_property(
            object_class, kCpuUsed, g_param_spec_int("cpu-used", nullptr, nullptr, -16, 16, 0, rw));
        g_object_class_install_property(
            object_class, kThreads, g_param_spec_int("threads", nullptr, nullptr, 0, 64, 0, rw));
        g_object_class_install_property(
            object_class, kRowMt, g_param_spec_boolean("row-mt", nullptr, nullptr, FALSE, rw));
        g_object_class_install_property(
            object_class, kParent,
            g_param_spec_object("parent", nullptr, nullptr, G_TYPE_OBJECT, rw));
      },
      sizeof(Encoder), nullptr, GTypeFlags(0));
}

// What the engine does for a WebCodecs encoder: the element joins the bin, then it is set up
// for the latency mode the bin was given.
void engine_sets_up(GObject* bin, GObject* encoder, long long deadline) {
  // The order matters: the parent is in place when "element-added" is emitted, so a handler can
  // already find the bin, while the engine's own settings come afterwards and overwrite whatever
  // was set during the signal.
  g_object_set(encoder, "parent", bin, nullptr);
  g_signal_emit_by_name(bin, "element-added", encoder);
  // The arguments are variadic and read by each property's type, so the deadline has to be passed
  // as a full 64-bit value.
  g_object_set(encoder, "threads", 4, "cpu-used", 4, "deadline", static_cast<gint64>(deadline),
               nullptr);
}

TEST(VpxRealtime, WaitsForGStreamersBinsThenWatchesOnce) {
  // Nothing of GStreamer yet in this process (unless another test made the stand-in already):
  // the caller asks again later.
  if (g_type_from_name("GstBin") == 0) {
    EXPECT_FALSE(watch_engine_vpx_encoders());
  }
  // Taking the class runs its initialiser, which creates the "element-added" signal; registering
  // the type alone would supply only the name.
  g_type_class_ref(bin_type());
  EXPECT_TRUE(watch_engine_vpx_encoders());
  EXPECT_TRUE(watch_engine_vpx_encoders());
}

struct Case {
  const char* what;
  bool engine_bin;
  int latency_mode;  // the bin's, when it is the engine's
  const char* encoder;
  long long engine_deadline;
  long long deadline;  // what the encoder is left with
  int speed;
  gboolean row_mt;
};

TEST(VpxRealtime, TheEnginesRealtimeVp9EncodersRunInLibvpxsRealtimeMode) {
  g_type_class_ref(bin_type());
  ASSERT_TRUE(watch_engine_vpx_encoders());
  // Only the first row changes: the engine sets deadline 1000000 and speed 4, and the encoder ends
  // with 1, 8 and row-mt on. Each other row differs from it in the codec, the mode or the bin, and
  // must keep what the engine set. In the plain bin's row the latency mode is not used, since that
  // bin has no such property.
  const Case cases[] = {
      {"VP9, realtime asked", true, 1, "GstVP9Enc", 1000000, 1, 8, TRUE},
      {"VP8 (the engine loads libvpx's realtime profile)", true, 1, "GstVP8Enc", 1, 1, 4, FALSE},
      {"VP9, quality asked", true, 0, "GstVP9Enc", 0, 0, 4, FALSE},
      {"VP9 in another bin", false, 1, "GstVP9Enc", 1000000, 1000000, 4, FALSE},
      {"another encoder", true, 1, "GstOther", 1000000, 1000000, 4, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GObjectPtr<GObject> bin(
        G_OBJECT(g_object_new(c.engine_bin ? engine_bin_type() : bin_type(), nullptr)));
    if (c.engine_bin) g_object_set(bin.get(), "latency-mode", c.latency_mode, nullptr);
    const GObjectPtr<GObject> owned(G_OBJECT(g_object_new(encoder_type(c.encoder), nullptr)));
    GObject* encoder = owned.get();
    engine_sets_up(bin.get(), encoder, c.engine_deadline);
    gint64 deadline = -1;
    int speed = -1;
    int threads = -1;
    gboolean row_mt = FALSE;
    // Each value is written through its pointer in the property's own width, so the variables'
    // types must match the properties.
    g_object_get(encoder, "deadline", &deadline, "cpu-used", &speed, "threads", &threads, "row-mt",
                 &row_mt, nullptr);
    EXPECT_EQ(deadline, c.deadline);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(row_mt, c.row_mt);
    EXPECT_EQ(threads, 4);  // the engine's own choice stays
    // Cuts the unreferenced link to the bin while the bin still exists.
    g_object_set(encoder, "parent", nullptr, nullptr);
  }
}

}  // namespace
}  // namespace lumaquill::web_process
