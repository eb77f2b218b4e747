/*
 * Answers the page's requests on three custom URI schemes: the app's own files, local files, and
 * bridge calls. Each handler reads the WebKit request, leaves the decision to serve_app_request,
 * plan_asset_request or serve_bridge_call, and has finish() build and send the response. App and
 * asset requests are answered before their handler returns, unless a test holds them back. A
 * bridge reply comes through a callback, so that request is held by an extra reference until its
 * answer runs on the main thread. register_protocols ties the handlers to a web context.
 */
#include "shell/web/protocols.h"

#include <gio/gio.h>
#include <gio/gunixinputstream.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "base/glib_ptr.h"
#include "base/test_env.h"
#include "shell/bridge/wire_body.h"
#include "shell/core/app.h"
#include "shell/core/logging.h"
#include "shell/web/app_protocol.h"
#include "shell/web/asset_protocol.h"
#include "shell/web/bridge_call.h"
#include "shell/web/bridge_channel.h"

namespace lumaquill::shell {
namespace {

auto log() { return logger("lumaquill::shell::protocols"); }

// A status without a case here still goes out with its own number but under the default's text, so
// a new status needs its phrase added.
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

// Copies the bytes into memory the stream's GBytes owns, so the stream can outlive the vector. The
// block must come from g_malloc because g_bytes_new_take releases it with g_free.
StreamPtr stream_of(std::vector<std::uint8_t> bytes) {
  const size_t size = bytes.size();
  // g_malloc(0) returns null, so an empty body gets a one-byte block while the GBytes still
  // reports size 0.
  void* data = g_malloc(size == 0 ? 1 : size);
  if (size > 0) std::memcpy(data, bytes.data(), size);
  const GBytesPtr gbytes(g_bytes_new_take(data, size));
  return StreamPtr(g_memory_input_stream_new_from_bytes(gbytes.get()));
}

// Ends the request, so a request may pass through here only once. `length` must match what the
// stream yields, since the engine is told it up front. The response keeps its own reference to the
// stream; the one in `body` goes when this returns.
void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type,
            const std::vector<std::pair<std::string, std::string>>& headers, StreamPtr body,
            gint64 length) {
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(body.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), status, reason_for(status));
  if (!content_type.empty())
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.c_str());
  SoupMessageHeaders* soup = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The list may already carry the type: asset answers take theirs from it, while bridge replies
  // pass it only as `content_type`. The comparison is case-sensitive, so a list spelling it
  // "content-type" would end up with two.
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
  // A page asking for its files is getting on with its start.
  if (Window* window = app.window_for_view(webkit_uri_scheme_request_get_web_view(request))) {
    window->page_stirred("a request for its files");
  }
  // Tests hold the answers under a path, as an engine that lost them would: a page stuck
  // mid-start. The request is kept (never answered) until the program ends.
  if (const auto held = test_env("LQ_TEST_APP_HOLD");
      held && path != nullptr && std::string_view{path}.starts_with(*held)) {
    g_object_ref(request);
    return;
  }
  const auto& security = app.context().config.security;
  std::string policy = security.dangerous_disable_asset_csp_modification
                           ? std::string{}
                           : security.content_security_policy;
  // Media elements play local files from the media server, and the page reads large ones in
  // ranges from it (a custom scheme's answer reaches it 8 KiB a turn): that one origin, known
  // once the server listens.
  const std::string& media = app.media_origin();
  // An empty policy stays empty, and until the media server has an origin the configured policy
  // goes out unchanged. Otherwise the origin joins two directives: media-src for the elements,
  // connect-src for the page's fetches.
  if (!policy.empty() && !media.empty()) {
    policy = add_policy_source(policy, "media-src", media);
    policy = add_policy_source(policy, "connect-src", media);
  }
  AppResponse r = serve_app_request(app.context().assets, policy, path != nullptr ? path : "");
  if (r.status != 200) log()->error("app protocol: {}", std::string(r.body.begin(), r.body.end()));
  // Taken before the body is moved: function arguments have no fixed order of evaluation, so
  // reading the size inside the call could see an emptied vector.
  const gint64 length = static_cast<gint64>(r.body.size());
  finish(request, r.status, r.content_type, r.headers, stream_of(std::move(r.body)), length);
}

// State for the asset scheme, owned by the web context once registered. `scope` is the app-wide
// limit; what a single window may read is looked up again for each request.
struct AssetHandler {
  App& app;
  platform::PathScope scope;
};

// Plans the answer first, then sends it in one of four ways: an error text, headers alone, the
// open file itself, or a buffer holding just the range.
void on_asset_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& handler = *static_cast<AssetHandler*>(data);
  // Held to what the asking window may read, as its fs calls and media elements are.
  const Window* window =
      handler.app.window_for_view(webkit_uri_scheme_request_get_web_view(request));
  // Empty when the view belongs to no window or file_reads gives nothing for it. `nothing` then
  // takes its place below, so the plan is always handed a second scope to hold the path to.
  const auto reads = window != nullptr ? handler.app.file_reads(window->label()) : std::nullopt;
  const platform::PathScope nothing;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<std::string> range;
  if (SoupMessageHeaders* h = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* r = soup_message_headers_get_one(h, "Range")) range = r;
  }
  AssetPlan plan =
      plan_asset_request(method != nullptr ? method : "GET", path != nullptr ? path : "",
                         range ? std::optional<std::string_view>(*range) : std::nullopt,
                         handler.scope, kAppOrigin, reads ? &*reads : &nothing);
  // finish() wants the type apart from the headers, so it is picked out of the plan's list; the
  // last one wins if there are several.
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
  // The planned status and headers still go out, over an empty stream, and the file is not read.
  if (!plan.send_body || plan.length == 0) {
    finish(request, plan.status, content_type, plan.headers, stream_of({}), 0);
    return;
  }
  // With size 1000, offset 900 and length 100 add up to 1000, so the file's end is also the
  // range's end. Offset 0 and length 100 stop short: the bare descriptor would run on past the
  // range, so those bytes are buffered instead. A descriptor that cannot seek falls through to the
  // buffered read too. On success release() hands the descriptor to the stream, which closes it.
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

// The page's origin differs from the ipc one, so the engine withholds a reply that lacks these
// headers; preflights and real replies both need them. A custom header the page starts sending
// must be listed here or its preflight fails. A preflight's result may be reused for 600 seconds,
// ten minutes.
void add_ipc_cors(std::vector<std::pair<std::string, std::string>>& headers) {
  headers.emplace_back("Access-Control-Allow-Origin", kAppOrigin);
  headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
  headers.emplace_back("Access-Control-Allow-Headers",
                       "Content-Type, Lq-Invoke-Key, Lq-Path, Lq-Options");
  headers.emplace_back("Access-Control-Max-Age", "600");
}

// The body's parts go into the stream as they are, each holding the body: large replies are
// tens of megabytes.
void finish_body(WebKitURISchemeRequest* request, int status, WireBody body) {
  std::vector<std::pair<std::string, std::string>> headers;
  add_ipc_cors(headers);
  // Moved into shared ownership before any part is added, so the pointers given to the stream
  // point into the object that stays alive, not into the parameter.
  const auto owned = std::make_shared<const WireBody>(std::move(body));
  StreamPtr stream(g_memory_input_stream_new());
  const auto add = [&](const void* data, std::size_t size) {
    if (size == 0) return;
    // Each chunk carries its own heap-allocated shared_ptr, deleted when GLib frees the chunk; the
    // last one to go frees the body. Empty parts return before such a pointer is made.
    const GBytesPtr bytes(g_bytes_new_with_free_func(
        data, size, [](gpointer p) { delete static_cast<std::shared_ptr<const WireBody>*>(p); },
        new std::shared_ptr<const WireBody>(owned)));
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream.get()), bytes.get());
  };
  add(owned->head.data(), owned->head.size());
  for (const auto& section : owned->sections) add(section.data(), section.size());
  finish(request, status, owned->content_type, headers, std::move(stream),
         static_cast<gint64>(owned->size()));
}

// Collects the body in chunks of up to 64 KiB, blocking until the stream gives no more. A request
// without a body stream yields an empty vector.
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

// One bridge call over the ipc scheme (a fetch from the page).
void on_ipc_request(WebKitURISchemeRequest* request, gpointer data) {
  App& app = *static_cast<App*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  // A preflight is answered before the body is read and never reaches the bridge.
  if (method != nullptr && std::string_view(method) == "OPTIONS") {
    std::vector<std::pair<std::string, std::string>> cors;
    add_ipc_cors(cors);
    finish(request, 204, "", cors, stream_of({}), 0);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const std::vector<std::uint8_t> body = read_body(request);
  // A missing header reads as an empty string, the same as one sent empty. The lookup goes to the
  // request's own headers, so it works only while the request lives.
  BridgeCall call{method != nullptr ? method : "", path != nullptr ? path : "",
                  [headers](std::string_view name) {
                    const char* v = headers != nullptr ? soup_message_headers_get_one(
                                                             headers, std::string(name).c_str())
                                                       : nullptr;
                    return std::string(v != nullptr ? v : "");
                  },
                  body};
  // The reply may come after this handler has returned, when WebKit no longer keeps the request
  // for us. Exactly one reply must follow: with none the request stays referenced and unanswered,
  // and a second would drop a reference it does not own.
  g_object_ref(request);
  serve_bridge_call(app, webkit_uri_scheme_request_get_web_view(request), call,
                    [&app, request](int status, WireBody reply) {
                      // Lets the closure be copied without copying the body; its single run moves
                      // the body out.
                      auto shared = std::make_shared<WireBody>(std::move(reply));
                      app.run_on_main([request, status, shared] {
                        // The reference taken above.
                        const GObjectPtr<WebKitURISchemeRequest> held(request);
                        finish_body(request, status, std::move(*shared));
                      });
                    });
}

}  // namespace

// `app` is registered as a bare pointer with no destroy function, so it has to outlive the
// context's requests.
void register_protocols(App& app, _WebKitWebContext* context) {
  WebKitWebContext* web = context;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  // Registering a scheme as secure keeps the engine from treating it as insecure content;
  // CORS-enabled lets the page fetch across these schemes, subject to the headers each answer
  // carries.
  for (const char* scheme : {kAppScheme, kAssetScheme, kIpcScheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(web, kAppScheme, on_app_request, &app, nullptr);
  webkit_web_context_register_uri_scheme(web, kIpcScheme, on_ipc_request, &app, nullptr);
  enable_bridge_channel(app, web);

  const auto& config = app.context().config.security;
  // The context owns this from registration on and deletes it through the lambda.
  auto* asset = new AssetHandler{
      app, platform::PathScope(config.asset_protocol_scope, config.asset_protocol_deny)};
  webkit_web_context_register_uri_scheme(web, kAssetScheme, on_asset_request, asset,
                                         [](gpointer p) { delete static_cast<AssetHandler*>(p); });
}

}  // namespace lumaquill::shell
