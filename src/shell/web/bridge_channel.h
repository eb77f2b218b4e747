#pragma once

struct _WebKitWebContext;

namespace lumaquill::shell {

class App;

// Loads the web-process extension of the bridge channel into the context's web processes, when
// it is installed beside the executable, and answers the calls it sends from each window's view.
// Without it, pages call over the ipc scheme alone. Call before any view exists.
void enable_bridge_channel(App& app, _WebKitWebContext* context);

}  // namespace lumaquill::shell
