#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "shell/bridge/wire_body.h"

struct _WebKitWebView;

namespace lumaquill::shell {

class App;

// One bridge call as a transport (the ipc scheme, the web-process channel) hands it over.
struct BridgeCall {
  std::string method;
  std::string path;  // "/" and the percent-encoded command name
  // A request header by name (any case); empty when absent.
  std::function<std::string(std::string_view name)> header;
  std::span<const std::uint8_t> body;  // read before serve_bridge_call returns
};

// Called once with a status (200, 400 for a failure, 403 for a refusal) and the body: on the
// main thread for a refusal, on the answering thread (any) for a command's answer.
using BridgeAnswer = std::function<void(int status, WireBody body)>;

// Only pages of the app origin in a window of ours that carry this run's key may call the
// core; such a call is dispatched by name like any other, and answered through `answer`.
void serve_bridge_call(App& app, _WebKitWebView* view, const BridgeCall& call, BridgeAnswer answer);

}  // namespace lumaquill::shell
