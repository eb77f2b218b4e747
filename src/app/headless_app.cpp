/*
 * Builds the app from the same context and command handler pieces with the headless environment,
 * passing on a context error before any builder exists.
 */
#include "app/headless_app.h"

#include <variant>

#include "app/app_context.h"
#include "app/run.h"
#include "commands/command_table.h"
#include "commands/recording/app_recorder_host.h"
#include "platform/platform_loader.h"

namespace lumaquill {

Result<std::unique_ptr<shell::App>> make_headless_app() {
  auto context = build_app_context(embedded_asset_set());
  if (!context) return Error{std::move(context).error()};
  shell::Builder builder;
  register_platform_and_state(builder, platform::Environment::Headless);
  builder.invoke_handler(make_invoke_handler());
  auto app = builder.build_headless(*std::move(context));
  // Needs the finished app, so it follows the build.
  commands::recording::install_recorder(*app);
  return app;
}

}  // namespace lumaquill
