#include "app/test_commands.h"

#include <cstdlib>

#include "commands/command_args.h"
#include "commands/settings/close_to_tray.h"
#include "shell/core/app.h"

namespace lumaquill {

shell::InvokeHandler with_test_commands(shell::InvokeHandler handler) {
  const char* control = std::getenv("LQ_TEST_CONTROL");
  if (control == nullptr || *control == '\0') return handler;
  return
      [handler](shell::App& app, shell::InvokeRequest&& request, shell::InvokeResolver resolver) {
        if (request.command != "lq_test_echo") return handler(app, std::move(request), resolver);
        auto bytes = decode_bytes("lq_test_echo", "bytes", request);
        if (auto* error = std::get_if<ArgError>(&bytes)) {
          resolver.reject(error->text);
        } else {
          resolver.resolve(
              nlohmann::json::binary(std::get<std::vector<std::uint8_t>>(std::move(bytes))));
        }
        return true;
      };
}

void add_test_controls(shell::TestControl& control) {
  control.add("close_to_tray",
              [](shell::App& app, const nlohmann::json&, shell::TestControl::Reply reply) {
                const auto flag = app.state().get<CloseToTray>();
                reply({{"enabled", flag && flag->enabled.load()}});
              });
}

}  // namespace lumaquill
