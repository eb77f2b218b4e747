#include "app/test_commands.h"

#include <cstdlib>

#include "commands/command_args.h"
#include "commands/settings/close_to_tray.h"
#include "platform/input/input_event_json.h"
#include "shell/core/app.h"
#include "video/recorder/video_recorder_state.h"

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
  // Where the recorder stands, for tests to wait on.
  control.add(
      "recorder", [](shell::App& app, const nlohmann::json&, shell::TestControl::Reply reply) {
        using video::recorder::RecorderPhase;
        const auto state = app.state().get<video::recorder::VideoRecorderState>();
        if (!state) {
          reply({{"ok", false}, {"error", "no recorder"}});
          return;
        }
        static constexpr const char* kPhases[] = {"idle", "starting", "recording", "stopping"};
        const auto run = state->recording();
        reply({{"phase", kPhases[static_cast<int>(state->phase())]},
               {"tracking", state->input_tracker().armed()},
               {"sent", run ? run->counts.sent.load() : 0},
               {"dropped", run ? run->counts.dropped.load() : 0}});
      });
  // Hands an input event to the fake input hooks (LQ_INPUT_HOOKS=fake), as if the user acted.
  control.add("inject_input", [](shell::App& app, const nlohmann::json& request,
                                 shell::TestControl::Reply reply) {
    const auto& hooks = app.platform().fake_input_hooks;
    if (!hooks) {
      reply({{"ok", false}, {"error", "the input hooks are not the fake ones"}});
      return;
    }
    auto event = platform::input_event_from_json(request.value("event", nlohmann::json()));
    if (!event) {
      reply({{"ok", false}, {"error", event.error()}});
      return;
    }
    hooks->inject(*event);
    reply({});
  });
}

}  // namespace lumaquill
