/*
 * Keeps spdlog's default logger as the pattern from which a named logger is cloned at its first
 * request. The clones live in spdlog's registry, so later requests for a name get the same object
 * until sinks are installed again.
 */
#include "base/logging.h"

#include <spdlog/spdlog.h>

#include <string>

namespace lumaquill {

void install_log_sinks(std::vector<spdlog::sink_ptr> sinks, spdlog::level::level_enum level) {
  auto root = std::make_shared<spdlog::logger>("lumaquill", sinks.begin(), sinks.end());
  root->set_level(level);
  root->flush_on(spdlog::level::info);
  // drop_all also clears the default logger, so it has to come before the new one is set.
  spdlog::drop_all();
  spdlog::set_default_logger(root);
  spdlog::set_level(level);
}

std::shared_ptr<spdlog::logger> logger(std::string_view target) {
  const std::string name(target);
  if (auto existing = spdlog::get(name)) return existing;
  auto root = spdlog::default_logger();
  auto made = root->clone(name);
  made->set_level(root->level());
  // Another thread may have registered the same target meanwhile.
  try {
    spdlog::register_logger(made);
  } catch (const spdlog::spdlog_ex&) {
    if (auto existing = spdlog::get(name)) return existing;
  }
  return made;
}

}  // namespace lumaquill
