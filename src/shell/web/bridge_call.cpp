/*
 * Checks one call from a web view and turns it into a request for the command dispatcher. The
 * checks run first: the view must belong to a window and show an app page, and the call must carry
 * the run's key. A failed check or undecodable body is answered at once, and dispatch is not
 * reached. Otherwise the answer callback moves into the resolver, which encodes the result.
 */
#include "shell/web/bridge_call.h"

#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

#include "shell/bridge/dispatch.h"
#include "shell/core/app.h"
#include "shell/web/app_protocol.h"
#include "shell/web/protocols.h"

namespace lumaquill::shell {
namespace {

void refuse(const BridgeAnswer& answer, int status, const std::string& text) {
  answer(status, encode_wire_body(nlohmann::json(text)));
}

}  // namespace

void serve_bridge_call(App& app, WebKitWebView* view, const BridgeCall& call, BridgeAnswer answer) {
  Window* window = view != nullptr ? app.window_for_view(view) : nullptr;
  const char* page = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
  const std::string app_prefix = std::string(kAppOrigin) + "/";
  // The prefix ends in a slash, so a longer host name that merely begins with the app origin does
  // not match.
  if (window == nullptr || page == nullptr || !std::string_view(page).starts_with(app_prefix)) {
    refuse(answer, 403, "calls are accepted from the app's own pages only");
    return;
  }
  if (call.method != "POST" || call.header("Lq-Invoke-Key") != app.invoke_key()) {
    refuse(answer, 403, "refused: not a bridge call");
    return;
  }
  std::string_view encoded = call.path;
  if (encoded.starts_with("/")) encoded.remove_prefix(1);

  InvokeRequest request;
  request.command = percent_decode_path(encoded);
  request.window_label = window->label();
  // An empty header counts as absent and is not passed on.
  for (const char* name : {"Lq-Path", "Lq-Options"}) {
    if (std::string v = call.header(name); !v.empty()) request.headers.emplace_back(name, v);
  }
  const std::string type = call.header("Content-Type");
  if (is_bytes_type(type)) {
    request.raw = true;
    // Copied, because the call's body is borrowed from the transport and the request may outlive
    // this function.
    request.raw_body.assign(call.body.begin(), call.body.end());
    request.args = nlohmann::json::object();
  } else if (call.body.empty()) {
    request.args = nlohmann::json::object();
  } else {
    auto parsed = decode_wire_body(type, call.body);
    if (!parsed) {
      refuse(answer, 400, "invalid JSON arguments: " + parsed.error());
      return;
    }
    request.args = *std::move(parsed);
  }

  // Encoded on the answering thread, so a large reply does not hold the main loop.
  InvokeResolver resolver([answer = std::move(answer)](bool ok, nlohmann::json value) {
    answer(ok ? 200 : 400, encode_wire_body(std::move(value)));
  });
  dispatch_invoke(app, std::move(request), std::move(resolver));
}

}  // namespace lumaquill::shell
