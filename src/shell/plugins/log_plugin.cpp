/*
 * Turns a page's "log" command into a line of the program's own log; any other command gets false
 * back and no answer.
 */
#include "shell/app.h"
#include "shell/logging.h"
#include "shell/plugins/core_plugins.h"
#include "shell/plugins/plugin_args.h"

namespace lumaquill::shell {

// Records a page's log line through the program's own log, under the page's location.
bool handle_log_plugin(PluginCall& call) {
  if (call.command != "log") return false;
  int level = 3;
  std::string message;
  // read_arg() has already rejected the call when it returns false, so the command still counts as
  // handled.
  if (!read_arg(call, "level", level) || !read_arg(call, "message", message)) return true;
  const std::string location = optional_arg<std::string>(call, "location").value_or("");
  auto target = logger("webview:" + (location.empty() ? call.request.window_label : location));
  static constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::trace,
                                                          spdlog::level::debug, spdlog::level::info,
                                                          spdlog::level::warn, spdlog::level::err};
  // Level 1 is trace and 5 is err; 0 is clamped to trace and 9 to err. The "{}" keeps braces in
  // the page's text from being taken as a format.
  target->log(kLevels[std::clamp(level, 1, 5) - 1], "{}", message);
  call.resolver.resolve(nullptr);
  return true;
}

}  // namespace lumaquill::shell
