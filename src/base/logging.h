#pragma once

#include <spdlog/common.h>
#include <spdlog/logger.h>

#include <memory>
#include <string_view>
#include <vector>

namespace lumaquill {

// The logger of one target (a module path of our code), sharing the installed sinks. Every
// layer logs through this; which sinks there are (console, file, web views) is the program's
// choice at start, made by whoever calls install_log_sinks.
std::shared_ptr<spdlog::logger> logger(std::string_view target);

// Makes `sinks` the targets of every logger made from then on, at `level`. Loggers made before
// are dropped, so that none keeps writing to a sink that was replaced.
void install_log_sinks(std::vector<spdlog::sink_ptr> sinks, spdlog::level::level_enum level);

}  // namespace lumaquill
