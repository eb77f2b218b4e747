#include "shell/web/protocols.h"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "shell/bridge/dispatch.h"
#include "shell/bridge/wire_json.h"
#include "shell/core/app.h"
#include "shell/core/glib_ptr.h"
#include "shell/core/logging.h"
#include "shell/web/app_protocol.h"
#include "shell/web/asset_protocol.h"

namespace lumaquill::shell {
namespace {

auto log() { return logger("lumaquill::shell::protocols"); }

const char* reason_for(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 416:
      return "Range Not Satisfiable";
    default:
      return "Internal Server Error";
  }
}

using StreamPtr = GObjectPtr<GInputStream>;

StreamPtr stream_of(std::vector<std::uint8_t> bytes) {
  const size_t size = bytes.size();
  void* data = g_malloc(size == 0 ? 1 : size);
  if (size > 0) std::memcpy(data, bytes.data(), size);
  const GBytesPtr gbytes(g_bytes_new_take(data, size));
  return StreamPtr(g_memory_input_stream_new_from_bytes(gbytes.get()));
}

void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type,
            const std::vector<std::pair<std::string, std::string>>& headers, StreamPtr body,
            gint64 length) {
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(body.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status, reason_for(status));
  if (!content_type.empty())
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* soup = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  bool has_type = false;
  for (const auto& [name, value] : headers) {
    has_type = has_type || name == "Content-Type";
    soup_message_headers_append(soup, name.c_str(), value.c_str());
  }
  // Pages read the type from the headers too (fetch), not only the engine.
  if (!has_type && !content_type.empty()) {
    soup_message_headers_append(soup, "Content-Type", content_type.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), soup);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  App& app = *static_cast<App*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto& security = app.context().config.security;
  const std::string policy = security.dangerous_disable_asset_csp_modification
                                 ? std::string{}
                                 : security.content_security_policy;
  AppResponse r = serve_app_request(app.context().assets, policy, path != nullptr ? path : "");
  if (r.status != 200) log()->error("app protocol: {}", std::string(r.body.begin(), r.body.end()));
  const gint64 length = static_cast<gint64>(r.body.size());
  finish(request, r.status, r.content_type, r.headers, stream_of(std::move(r.body)), length);
}

struct AssetHandler {
  PathScope scope;
};

void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<AssetHandler*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> range;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* r = soup_message_headers_get_one(h, "Range")) range = r;
  }
  AssetPlan plan = plan_asset_request(
      method != nullptr ? method : "GET", path != nullptr ? path : "",
      range ? std::optional<std::string_view>(*range) : std::nullopt, handler.scope, kAppOrigin);
  std::string content_type;
  for (const auto& [k, v] : plan.headers) {
    if (k == "Content-Type") content_type = v;
  }
  if (!plan.error.empty()) {
    log()->warn("asset protocol: {}", plan.error);
    std::vector<std::uint8_t> body(plan.error.begin(), plan.error.end());
    const gint64 length = static_cast<gint64>(body.size());
    finish(request, plan.status, content_type, plan.headers, stream_of(std::move(body)), length);
    return;
  }
  if (!plan.send_body || plan.length == 0) {
    finish(request, plan.status, content_type, plan.headers, stream_of({}), 0);
    return;
  }
  if (plan.offset + plan.length == plan.size &&
      ::lseek(plan.fd.get(), static_cast<off_t>(plan.offset), SEEK_SET) >= 0) {
    // The range runs to the end of the file: stream it from the descriptor the scope was
    // judged on, as it is.
    finish(request, plan.status, content_type, plan.headers,
           StreamPtr(g_unix_input_stream_new(plan.fd.release(), TRUE)),
           static_cast<gint64>(plan.length));
    return;
  }
  // A bounded range: read exactly its bytes.
  std::vector<std::uint8_t> bytes = read_planned_bytes(plan);
  const gint64 length = static_cast<gint64>(bytes.size());
  finish(request, plan.status, content_type, plan.headers, stream_of(std::move(bytes)), length);
}

void add_ipc_cors(std::vector<std::pair<std::string, std::string>>& headers) {
  headers.emplace_back("Access-Control-Allow-Origin", kAppOrigin);
  headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
  headers.emplace_back("Access-Control-Allow-Headers",
                       "Content-Type, Lq-Invoke-Key, Lq-Path, Lq-Options");
  headers.emplace_back("Access-Control-Max-Age", "600");
}

void finish_text(WebKitURISchemeRequest* request, int status, std::string text) {
  std::vector<std::pair<std::string, std::string>> headers;
  add_ipc_cors(headers);
  // The reply moves into the stream as it is: large replies are tens of megabytes.
  auto* owned = new std::string(std::move(text));
  const GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      owned));
  const gint64 length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  finish(request, status, "application/json", headers,
         StreamPtr(g_memory_input_stream_new_from_bytes(bytes.get())), length);
}

std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
  std::vector<std::uint8_t> bytes;
  const StreamPtr in(webkit_uri_scheme_request_get_http_body(request));
  if (!in) return bytes;
  std::uint8_t chunk[65536];
  for (;;) {
    const gssize n = g_input_stream_read(in.get(), chunk, sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

std::string header_of(SoupMessageHeaders* headers, const char* name) {
  const char* v = headers != nullptr ? soup_message_headers_get_one(headers, name) : nullptr;
  return v != nullptr ? v : "";
}

// One bridge call: only pages of the app origin that carry this run's key may call the core.
void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  App& app = *static_cast<App*>(data);
  const std::string method = webkit_uri_scheme_request_get_http_method(request) != nullptr
                                 ? webkit_uri_scheme_request_get_http_method(request)
                                 : "";
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (method == "OPTIONS") {
    std::vector<std::pair<std::string, std::string>> cors;
    add_ipc_cors(cors);
    finish(request, 204, "", cors, stream_of({}), 0);
    return;
  }
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Window* window = view != nullptr ? app.window_for_view(view) : nullptr;
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  const std::string app_prefix = std::string(kAppOrigin) + "/";
  if (window == nullptr || page == nullptr || !std::string_view(page).starts_with(app_prefix)) {
    finish_text(request, 403,
                nlohmann::json("calls are accepted from the app's own pages only").dump());
    return;
  }
  if (method != "POST" || header_of(headers, "Lq-Invoke-Key") != app.invoke_key()) {
    finish_text(request, 403, nlohmann::json("refused: not a bridge call").dump());
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::string_view encoded = path != nullptr ? path : "";
  if (encoded.starts_with("/")) encoded.remove_prefix(1);

  InvokeRequest call;
  call.command = percent_decode_path(encoded);
  call.window_label = window->label();
  for (const char* name : {"Lq-Path", "Lq-Options"}) {
    if (std::string v = header_of(headers, name); !v.empty()) call.headers.emplace_back(name, v);
  }
  std::vector<std::uint8_t> body = read_body(request);
  if (header_of(headers, "Content-Type").starts_with("application/octet-stream")) {
    call.raw = true;
    call.raw_body = std::move(body);
    call.args = nlohmann::json::object();
  } else if (body.empty()) {
    call.args = nlohmann::json::object();
  } else {
    auto parsed =
        parse_wire_json(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!parsed) {
      finish_text(request, 400, nlohmann::json("invalid JSON arguments: " + parsed.error()).dump());
      return;
    }
    call.args = *std::move(parsed);
  }

  g_object_ref(request);
  InvokeResolver resolver([&app, request](bool ok, nlohmann::json value) {
    // Written on the answering thread, so a large reply does not hold the main loop.
    auto text = std::make_shared<std::string>(dump_wire_json(value));
    app.run_on_main([request, ok, text] {
      finish_text(request, ok ? 200 : 400, std::move(*text));
      g_object_unref(request);
    });
  });
  dispatch_invoke(app, std::move(call), std::move(resolver));
}

}  // namespace

void register_protocols(App& app, _WebKitWebContext* context) {
  WebKitWebContext* web = context;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  for (const char* scheme : {kAppScheme, kAssetScheme, kIpcScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(web, kAppScheme, on_app_request, &app, nullptr);
  webkit_web_context_register_uri_scheme(web, kIpcScheme, on_ipc_request, &app, nullptr);

  const auto& config = app.context().config.security;
  auto* asset =
      new AssetHandler{PathScope(config.asset_protocol_scope, config.asset_protocol_deny)};
  webkit_web_context_register_uri_scheme(web, kAssetScheme, on_asset_request, asset,
                                         [](gpointer p) { delete static_cast<AssetHandler*>(p); });
}

}  // namespace lumaquill::shell
