/*
 * Gives tests extra bridge commands and a view into the running program. with_test_commands wraps
 * the real command handler: a test command is answered through the resolver on the spot, and any
 * other request goes on to the wrapped handler. add_test_controls registers named entries on the
 * test control channel, which look up the managed state or the platform at each call and so also
 * have an answer when it is absent.
 */
#include "app/test_commands.h"

#include <cstdlib>

#include "commands/command_args.h"
#include "commands/recording/recorder_status.h"
#include "commands/settings/close_to_tray.h"
#include "platform/input/input_event_json.h"
#include "shell/core/app.h"
#include "video/recorder/video_recorder_state.h"

namespace lumaquill {

namespace {

// The `bytes` argument: moved out of the request when the bridge delivered them as a binary value,
// so that timing the bridge does not also time a copy here.
ArgResult<std::vector<std::uint8_t>> take_bytes(std::string_view command,
                                                shell::InvokeRequest& request) {
  // Only a binary value inside an object is moved from; a missing key or another form is left to
  // decode_bytes, whose result may be an ArgError. The move empties the vector inside the request,
  // so the bytes can be taken just once.
  if (auto* args = request.args.is_object() ? &request.args : nullptr) {
    if (auto it = args->find("bytes"); it != args->end() && it->is_binary()) {
      return std::move(static_cast<std::vector<std::uint8_t>&>(it->get_binary()));
    }
  }
  return decode_bytes(command, "bytes", request);
}

}  // namespace

shell::InvokeHandler with_test_commands(shell::InvokeHandler handler) {
  // Read once, when the handler is wrapped. Unset and empty both mean off, and changing the
  // variable later has no effect on the commands.
  const char* control = std::getenv("LQ_TEST_CONTROL");
  if (control == nullptr || *control == '\0') return handler;
  return
      [handler](shell::App& app, shell::InvokeRequest&& request, shell::InvokeResolver resolver) {
        // A reference into `request`, so it must not be used once the whole request has been moved
        // on to the real handler.
        const std::string& command = request.command;
        if (command == "lq_test_echo" || command == "lq_test_count_bytes") {
          auto bytes = take_bytes(command, request);
          if (auto* error = std::get_if<ArgError>(&bytes)) {
            resolver.reject(error->text);
          } else if (command == "lq_test_echo") {
            // Wrapped as a binary value; a plain vector would become a JSON array of numbers.
            resolver.resolve(
                nlohmann::json::binary(std::get<std::vector<std::uint8_t>>(std::move(bytes))));
          } else {
            resolver.resolve(std::get<std::vector<std::uint8_t>>(bytes).size());
          }
          // True says that the command was dealt with here, and that holds for a rejected one too.
          return true;
        }
        if (command == "lq_test_echo_args") {
          resolver.resolve(std::move(request.args));
          return true;
        }
        if (command == "lq_test_make_bytes") {
          auto length = decode_u32(command, "length", request);
          if (auto* error = std::get_if<ArgError>(&length)) {
            resolver.reject(error->text);
            return true;
          }
          std::vector<std::uint8_t> bytes(std::get<std::uint32_t>(length));
          // The pattern repeats every 251 bytes and not at a power of two: byte 250 is 250, byte
          // 251 is 0 and byte 256 is 5. Data shifted by a 256-byte block therefore does not match.
          for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i % 251);
          resolver.resolve(nlohmann::json::binary(std::move(bytes)));
          return true;
        }
        return handler(app, std::move(request), resolver);
      };
}

void add_test_controls(shell::TestControl& control) {
  control.add("close_to_tray",
              [](shell::App& app, const nlohmann::json&, shell::TestControl::Reply reply) {
                // Without the managed object `flag` is null and the answer is false, the same as
                // for a lowered flag.
                const auto flag = app.state().get<CloseToTray>();
                reply({{"enabled", flag && flag->enabled.load()}});
              });
  // Where the recorder stands, for tests to wait on.
  control.add("recorder",
              [](shell::App& app, const nlohmann::json&, shell::TestControl::Reply reply) {
                const auto state = app.state().get<video::recorder::VideoRecorderState>();
                // Here absence is reported as an error, so a waiting test can tell it from a
                // recorder that is idle.
                if (!state) {
                  reply({{"ok", false}, {"error", "no recorder"}});
                  return;
                }
                reply(commands::recording::recorder_status(*state));
              });
  // Hands an input event to the fake input hooks (LQ_INPUT_HOOKS=fake), as if the user acted.
  control.add("inject_input", [](shell::App& app, const nlohmann::json& request,
                                 shell::TestControl::Reply reply) {
    const auto& hooks = app.platform().fake_input_hooks;
    if (!hooks) {
      reply({{"ok", false}, {"error", "the input hooks are not the fake ones"}});
      return;
    }
    // A request without "event" hands the parser a JSON null, so a missing event takes the same
    // path as a malformed one.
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
