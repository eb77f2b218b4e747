// The web-process side of the bridge channel (see wire/channel_wire.h): gives pages of the
// app origin a function that sends a bridge call to the page's view as a user message and hands
// the reply back. It checks nothing: the core checks every call as it checks a fetch.

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/glib_ptr.h"
#include "web_process/video_sink_release.h"
#include "web_process/vpx_realtime.h"
#include "wire/channel_wire.h"

namespace {

namespace channel = lumaquill::channel;
using lumaquill::GCharPtr;
using lumaquill::GErrorPtr;
using lumaquill::GObjectPtr;
using lumaquill::GVariantPtr;

struct PageRef {
  WebKitWebExtension* extension;
  guint64 page_id;
};

struct PendingCall {
  GObjectPtr<JSCValue> done;
};

void call_done(JSCValue* done, int status, const char* type, JSCValue* body) {
  const GObjectPtr<JSCValue> result(jsc_value_function_call(
      done, G_TYPE_INT, status, G_TYPE_STRING, type, JSC_TYPE_VALUE, body, G_TYPE_NONE));
}

GObjectPtr<JSCValue> bytes_value(JSCContext* context, GVariant* inline_body, GUnixFDList* fds,
                                 guint64 size) {
  GObjectPtr<JSCValue> array(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, size));
  gsize length = 0;
  auto* out = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(array.get(), &length));
  if (fds != nullptr && g_unix_fd_list_get_length(fds) > 0) {
    const int fd = g_unix_fd_list_get(fds, 0, nullptr);
    const channel::MappedBytes mapped(fd, size);
    close(fd);
    if (mapped.ok() && size > 0) std::memcpy(out, mapped.bytes().data(), size);
  } else {
    gsize n = 0;
    const void* data = g_variant_get_fixed_array(inline_body, &n, 1);
    if (n == size && size > 0) std::memcpy(out, data, size);
  }
  return array;
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  JSCValue* done = call->done.get();
  JSCContext* context = jsc_value_get_context(done);
  GErrorPtr error;
  const GObjectPtr<WebKitUserMessage> reply(webkit_web_page_send_message_to_view_finish(
      WEBKIT_WEB_PAGE(source), result, lumaquill::out(error)));
  const GObjectPtr<JSCValue> null(jsc_value_new_null(context));
  if (reply == nullptr) {
    const bool unhandled = g_error_matches(error.get(), WEBKIT_USER_MESSAGE_ERROR,
                                           WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE);
    call_done(done, unhandled ? 0 : -1, error->message, null.get());
    return;
  }
  GVariant* params = webkit_user_message_get_parameters(reply.get());
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE(channel::kReplyType))) {
    call_done(done, -1, "the core's answer was not understood", null.get());
    return;
  }
  guint32 status = 0;
  const char* type = nullptr;
  guint64 size = 0;
  GVariant* inline_body = nullptr;
  g_variant_get(params, "(u&st@ay)", &status, &type, &size, &inline_body);
  const GVariantPtr inline_owner(inline_body);
  const auto body =
      bytes_value(context, inline_body, webkit_user_message_get_fd_list(reply.get()), size);
  call_done(done, static_cast<int>(status), type, body.get());
}

// The body's parts, which must all be Uint8Arrays; false (with a TypeError thrown) otherwise.
bool read_parts(JSCContext* context, JSCValue* parts,
                std::vector<std::span<const std::uint8_t>>& out) {
  if (!jsc_value_is_array(parts)) {
    jsc_context_throw_with_name(context, "TypeError", "the body's parts are not an array");
    return false;
  }
  const GObjectPtr<JSCValue> length_value(jsc_value_object_get_property(parts, "length"));
  const auto length = static_cast<guint>(jsc_value_to_int32(length_value.get()));
  for (guint i = 0; i < length; ++i) {
    // Let go at once: the page keeps the array alive until the call returns.
    const GObjectPtr<JSCValue> part(jsc_value_object_get_property_at_index(parts, i));
    const bool bytes = jsc_value_is_typed_array(part.get()) &&
                       jsc_value_typed_array_get_type(part.get()) == JSC_TYPED_ARRAY_UINT8;
    if (bytes) {
      gsize n = 0;
      const auto* data =
          static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(part.get(), &n));
      out.emplace_back(data, n);
    }
    if (!bytes) {
      jsc_context_throw_with_name(context, "TypeError", "a part of the body is not a Uint8Array");
      return false;
    }
  }
  return true;
}

// Test runs only: LQ_TEST_VIDEO_SINK_DELAY_MS holds each video frame before the engine's wait for
// the page's draw, so that a test can make the engine lose a seek's wake-up.
lumaquill::web_process::SinkReleaseOptions sink_release_options() {
  lumaquill::web_process::SinkReleaseOptions options;
  const char* control = std::getenv("LQ_TEST_CONTROL");
  const char* delay = std::getenv("LQ_TEST_VIDEO_SINK_DELAY_MS");
  if (control == nullptr || *control == '\0' || delay == nullptr) return options;
  long ms = 0;
  const char* end = delay + std::strlen(delay);
  if (const auto [at, ec] = std::from_chars(delay, end, ms);
      ec == std::errc() && at == end && ms > 0 && ms <= 10000) {
    options.delay_before_wait = std::chrono::milliseconds(ms);
  }
  return options;
}

// The engine starts GStreamer at the page's first media element or worker. The page says when
// (before that element takes its source), and every call after it asks again, in case the page's
// word came too early.
void watch_engine_media() {
  lumaquill::web_process::watch_engine_vpx_encoders();
  static const lumaquill::web_process::SinkReleaseOptions options = sink_release_options();
  lumaquill::web_process::watch_engine_video_sinks(options);
}

void send_call(JSCValue* path, JSCValue* headers, JSCValue* parts, JSCValue* done, gpointer data) {
  watch_engine_media();
  const auto* ref = static_cast<const PageRef*>(data);
  JSCContext* context = jsc_value_get_context(path);
  WebKitWebPage* page = webkit_web_extension_get_page(ref->extension, ref->page_id);
  if (page == nullptr || !jsc_value_is_function(done)) {
    jsc_context_throw_with_name(context, "TypeError", "no page to send the call from");
    return;
  }
  std::vector<std::span<const std::uint8_t>> body;
  if (!read_parts(context, parts, body)) return;
  std::size_t size = 0;
  for (const auto& part : body) size += part.size();
  const auto copy_parts = [&](std::uint8_t* out) {
    for (const auto& part : body) {
      if (!part.empty()) std::memcpy(out, part.data(), part.size());
      out += part.size();
    }
  };

  GObjectPtr<GUnixFDList> fds;
  GVariant* inline_body = nullptr;  // floating: the message's parameters take it
  if (size <= channel::kInlineMax) {
    std::vector<std::uint8_t> bytes(size);
    copy_parts(bytes.data());
    inline_body = channel::byte_array(bytes.data(), size);
  } else {
    const int fd = channel::write_memory_file(size, copy_parts);
    if (fd < 0) {
      jsc_context_throw_with_name(context, "Error", "no memory for the call's body");
      return;
    }
    fds.reset(g_unix_fd_list_new_from_array(&fd, 1));  // takes the descriptor
    inline_body = channel::byte_array(nullptr, 0);
  }
  const GCharPtr path_text(jsc_value_to_string(path));
  const GCharPtr headers_text(jsc_value_to_string(headers));
  GVariant* params = g_variant_new("(sst@ay)", path_text.get(), headers_text.get(),
                                   static_cast<guint64>(size), inline_body);
  // Floating: sending the message sinks it.
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(channel::kMessageName, params, fds.get());
  webkit_web_page_send_message_to_view(
      page, message, nullptr, on_reply,
      new PendingCall{GObjectPtr<JSCValue>(JSC_VALUE(g_object_ref(done)))});
}

// The engine's full collection, now, with the page's own code off the stack: exported by
// JavaScriptCore for its tests but in no public header.
extern "C" void JSSynchronousGarbageCollectForDebugging(JSContextRef context);

void collect_garbage(gpointer data) {
  const auto* ref = static_cast<const PageRef*>(data);
  WebKitWebPage* page = webkit_web_extension_get_page(ref->extension, ref->page_id);
  if (page == nullptr) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context =
      webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context != nullptr) JSSynchronousGarbageCollectForDebugging(context);
}

// Test runs only (the test control channel marks them, as the core's test hooks): a function
// that collects the page's garbage at once, so that a test or benchmark can tell what the page
// still holds from what it has not collected yet.
void add_collect_function(JSCContext* context, WebKitWebExtension* extension, guint64 page_id) {
  const char* control = std::getenv("LQ_TEST_CONTROL");
  if (control == nullptr || *control == '\0') return;
  auto* ref = new PageRef{extension, page_id};
  const GObjectPtr<JSCValue> function(jsc_value_new_function(
      context, channel::kCollectFunction, G_CALLBACK(collect_garbage), ref,
      [](gpointer p) { delete static_cast<PageRef*>(p); }, G_TYPE_NONE, 0));
  const GObjectPtr<JSCValue> global(jsc_context_get_global_object(context));
  jsc_value_object_define_property_data(global.get(), channel::kCollectFunction,
                                        static_cast<JSCValuePropertyFlags>(0), function.get());
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer data) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (uri == nullptr ||
      std::strncmp(uri, channel::kAppPagePrefix, std::strlen(channel::kAppPagePrefix)) != 0) {
    return;
  }
  const GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
  auto* ref = new PageRef{static_cast<WebKitWebExtension*>(data), webkit_web_page_get_id(page)};
  const GObjectPtr<JSCValue> function(jsc_value_new_function(
      context.get(), channel::kPageFunction, G_CALLBACK(send_call), ref,
      [](gpointer p) { delete static_cast<PageRef*>(p); }, G_TYPE_NONE, 4, JSC_TYPE_VALUE,
      JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE));
  const GObjectPtr<JSCValue> global(jsc_context_get_global_object(context.get()));
  jsc_value_object_define_property_data(global.get(), channel::kPageFunction,
                                        static_cast<JSCValuePropertyFlags>(0), function.get());
  const GObjectPtr<JSCValue> media_ready(
      jsc_value_new_function(context.get(), channel::kMediaReadyFunction,
                             G_CALLBACK(watch_engine_media), nullptr, nullptr, G_TYPE_NONE, 0));
  jsc_value_object_define_property_data(global.get(), channel::kMediaReadyFunction,
                                        static_cast<JSCValuePropertyFlags>(0), media_ready.get());
  add_collect_function(context.get(), ref->extension, ref->page_id);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(on_window_object_cleared), extension);
}
