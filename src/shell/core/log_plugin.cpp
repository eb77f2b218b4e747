/*
 * Handles the single command "log": it reads the arguments, writes the message to a logger and
 * resolves with null. False means the command is not one of its own; true also covers arguments
 * that could not be read.
 */
#include "shell/bridge/core_plugins.h"
#include "shell/bridge/plugin_args.h"
#include "shell/core/app.h"
#include "shell/core/logging.h"

namespace lumaquill::shell {

// Records a page's log line through the program's own log, under the page's location.
bool handle_log_plugin(PluginCall& call) {
  if (call.command != "log") return false;
  std::uint32_t level = 3;
  std::string message;
  std::optional<std::string> location;
  if (!read_arg(call, "level", level) || !read_arg(call, "message", message) ||
      !read_arg(call, "location", location)) {
    return true;
  }
  const std::string& where = location && !location->empty() ? *location : call.request.window_label;
  auto target = logger("webview:" + where);
  static constexpr spdlog::level::level_enum kLevels[] = {spdlog::level::trace,
                                                          spdlog::level::debug, spdlog::level::info,
                                                          spdlog::level::warn, spdlog::level::err};
  // Clamping keeps the index inside the table: level 0 gives trace, 9 gives err. The message is
  // passed as an argument, so braces in it are not format fields.
  target->log(kLevels[std::clamp(level, 1u, 5u) - 1], "{}", message);
  call.resolver.resolve(nullptr);
  return true;
}

}  // namespace lumaquill::shell
