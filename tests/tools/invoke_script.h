#pragma once

#include <chrono>
#include <memory>
#include <ostream>
#include <string_view>

namespace lumaquill::shell {
class App;
}

namespace lumaquill::tools {

// Runs a script of steps, one JSON object a line, against `app` with a GLib main loop on the
// calling thread, and writes every event, every reply and a failed step's error to `out` as JSON
// lines in the order they happen. Returns the process status: 0 when every step passed, 3 when
// one failed. Past `limit` the process ends at once with status 3. The app lives until the end.
int run_invoke_script(std::unique_ptr<shell::App> app, std::string_view script,
                      std::chrono::milliseconds limit, std::ostream& out);

}  // namespace lumaquill::tools
