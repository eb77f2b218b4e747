#pragma once

struct _WebKitWebContext;

namespace lumaquill::shell {

class App;

// The origins the pages see; the content-security policy names them.
inline constexpr const char* kAppScheme = "lumaquill";
inline constexpr const char* kAppOrigin = "lumaquill://localhost";
inline constexpr const char* kAssetScheme = "asset";
inline constexpr const char* kAssetOrigin = "asset://localhost";
inline constexpr const char* kIpcScheme = "ipc";
inline constexpr const char* kIpcOrigin = "ipc://localhost";

// Registers the app protocol (the embedded UI), the asset protocol (local files) and the ipc
// protocol with its faster channel (bridge calls).
void register_protocols(App& app, _WebKitWebContext* context);

}  // namespace lumaquill::shell
