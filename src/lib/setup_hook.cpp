/*
 * Provides a start-up hook that does nothing with the app.
 */
#include "lib/setup_hook.h"

namespace lumaquill {

std::string setup_hook(shell::App& app) { return {}; }

}  // namespace lumaquill
