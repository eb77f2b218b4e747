#pragma once

namespace lumaquill::shell {

class App;

// The plugins every app has: app information, events, log, windows and web views.
void install_core_plugins(App& app);

}  // namespace lumaquill::shell
