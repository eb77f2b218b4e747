/*
 * Carries bridge calls between the web process and the app as WebKit user messages. An incoming
 * message is unpacked into a call whose body is either inline or in a passed descriptor, then goes
 * through serve_bridge_call. The answer may come on another thread: it is packed there and sent
 * from the main thread. The message is kept alive by one reference from arrival until its reply is
 * sent.
 */
#include "shell/web/bridge_channel.h"

#include <gio/gunixfdlist.h>
#include <strings.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/bounded_json.h"
#include "base/glib_ptr.h"
#include "shell/core/app.h"
#include "shell/core/logging.h"
#include "shell/desktop/autostart.h"
#include "shell/web/bridge_call.h"
#include "wire/channel_wire.h"

namespace lumaquill::shell {
namespace {

auto log() { return logger("lumaquill::shell::bridge_channel"); }

// A reply as it goes back: small bodies inside the message, large ones in a memory file.
struct ChannelReply {
  int status = 0;
  std::string content_type;
  std::size_t size = 0;
  std::vector<std::uint8_t> inline_body;
  int fd = -1;
};

// Joins the body's head and sections into one run of bytes, in order. When the memory file cannot
// be made, the caller's status is dropped and a 400 with a short text is packed instead.
ChannelReply pack_reply(int status, const WireBody& body) {
  ChannelReply reply{status, body.content_type, body.size()};
  const auto write = [&body](std::uint8_t* out) {
    std::memcpy(out, body.head.data(), body.head.size());
    out += body.head.size();
    for (const auto& s : body.sections) {
      // An empty section may have a null data pointer, which memcpy must not be given even for
      // zero bytes.
      if (!s.empty()) std::memcpy(out, s.data(), s.size());
      out += s.size();
    }
  };
  if (reply.size <= channel::kInlineMax) {
    reply.inline_body.resize(reply.size);
    write(reply.inline_body.data());
  } else {
    reply.fd = channel::write_memory_file(reply.size, write);
    if (reply.fd < 0) {
      log()->error("no memory for a reply of {} bytes", reply.size);
      return pack_reply(400, encode_wire_body(nlohmann::json("the reply could not be sent")));
    }
  }
  return reply;
}

void send_reply(WebKitUserMessage* message, ChannelReply& reply) {
  // The new list takes over the descriptor without duplicating it, so closing it here as well
  // would close it twice.
  const GObjectPtr<GUnixFDList> fds(reply.fd >= 0 ? g_unix_fd_list_new_from_array(&reply.fd, 1)
                                                  : nullptr);
  reply.fd = -1;  // the list owns it
  // The variant starts with a floating reference that the new message takes, so it is not released
  // here.
  GVariant* params =
      g_variant_new("(ust@ay)", static_cast<guint32>(reply.status), reply.content_type.c_str(),
                    static_cast<guint64>(reply.size),
                    channel::byte_array(reply.inline_body.data(), reply.inline_body.size()));
  webkit_user_message_send_reply(
      message, webkit_user_message_new_with_fd_list("lumaquill-reply", params, fds.get()));
}

// The page's headers, names in any case.
std::string header_in(const nlohmann::json& headers, std::string_view name) {
  if (!headers.is_object()) return "";
  for (const auto& [key, value] : headers.items()) {
    // Lengths are compared first because strncasecmp looks at name.size() characters only:
    // "Lq-Path-X" would otherwise match "Lq-Path".
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return value.is_string() ? value.get<std::string>() : "";
    }
  }
  return "";
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (std::strcmp(webkit_user_message_get_name(message), channel::kMessageName) != 0) {
    return FALSE;
  }
  App& app = *static_cast<App*>(data);
  // The reply is sent after this handler has returned, so the message needs its own reference.
  // Each run of the answer gives that reference back once, so every path below must answer exactly
  // once.
  g_object_ref(message);
  const auto answer = [&app, message](int status, WireBody body) {
    // Packing runs on the answering thread, which keeps the copying of a command's large reply off
    // the main loop. The reply is shared so that copies of the closure refer to a single
    // descriptor.
    auto reply = std::make_shared<ChannelReply>(pack_reply(status, body));
    app.run_on_main([message, reply] {
      const GObjectPtr<WebKitUserMessage> held(message);  // the reference taken above
      send_reply(message, *reply);
    });
  };
  GVariant* params = webkit_user_message_get_parameters(message);
  // Checked before unpacking, since g_variant_get requires the format to match the variant's type.
  if (params == nullptr || !g_variant_is_of_type(params, G_VARIANT_TYPE(channel::kRequestType))) {
    answer(403, encode_wire_body(nlohmann::json("refused: not a bridge call")));
    return TRUE;
  }
  const char* path = nullptr;
  const char* headers_text = nullptr;
  guint64 size = 0;
  GVariant* inline_body = nullptr;
  // The two strings point into the message's parameters and are not freed; the byte array comes
  // with a reference of its own, which inline_owner releases.
  g_variant_get(params, "(&s&st@ay)", &path, &headers_text, &size, &inline_body);
  const GVariantPtr inline_owner(inline_body);
  // The page's headers: a few names and values.
  auto read_headers =
      parse_bounded_json(headers_text, {.max_bytes = 1 << 20, .max_values = 10'000});
  // Headers that cannot be parsed become a null value, for which header_in finds every name empty.
  const nlohmann::json headers = read_headers ? *std::move(read_headers) : nlohmann::json();

  std::optional<channel::MappedBytes> mapped;
  std::span<const std::uint8_t> body;
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (fds != nullptr && g_unix_fd_list_get_length(fds) > 0) {
    const int fd = g_unix_fd_list_get(fds, 0, nullptr);
    mapped.emplace(fd, size);
    // g_unix_fd_list_get returns a duplicate, so it is closed here while the list keeps its own.
    if (fd >= 0) close(fd);
    body = mapped->bytes();
  } else {
    gsize n = 0;
    body = {static_cast<const std::uint8_t*>(g_variant_get_fixed_array(inline_body, &n, 1)), n};
  }
  // Covers both ways in: a call announcing 500 bytes with 200 inline is answered with 400 and not
  // dispatched.
  if (body.size() != size) {
    answer(400, encode_wire_body(nlohmann::json("the call's body could not be read")));
    return TRUE;
  }
  // The call borrows the headers and body from this frame, which works because serve_bridge_call
  // reads both before it returns.
  const BridgeCall call{
      "POST", path, [&headers](std::string_view name) { return header_in(headers, name); }, body};
  serve_bridge_call(app, view, call, answer);
  return TRUE;
}

}  // namespace

void enable_bridge_channel(App& app, WebKitWebContext* context) {
  const std::filesystem::path folder =
      current_executable().parent_path() / channel::kExtensionFolder;
  std::error_code ec;
  // With an error code the check does not throw; a folder that cannot be examined counts as having
  // no extension.
  if (!std::filesystem::exists(folder / channel::kExtensionFile, ec)) {
    log()->info("no bridge channel extension in {}: calls go over the ipc scheme", folder.string());
    return;
  }
  webkit_web_context_set_web_extensions_directory(context, folder.c_str());
  app.on_window_created([&app](Window& window) {
    if (window.web_view() != nullptr) {
      g_signal_connect(window.web_view(), "user-message-received", G_CALLBACK(on_user_message),
                       &app);
    }
  });
}

}  // namespace lumaquill::shell
