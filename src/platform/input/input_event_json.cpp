#include "platform/input/input_event_json.h"

namespace lumaquill::platform {

Result<InputEvent> input_event_from_json(const nlohmann::json& e) {
  try {
    const std::string type = e.at("type").get<std::string>();
    if (type == "move") {
      PointerMove move{.x = e.at("x").get<double>(), .y = e.at("y").get<double>()};
      if (e.contains("cursorStyle")) move.cursor_style = e["cursorStyle"].get<std::string>();
      return InputEvent{move};
    }
    if (type == "click") {
      return InputEvent{ButtonChange{.button = e.at("button").get<std::string>(),
                                     .pressed = e.at("pressed").get<bool>()}};
    }
    if (type == "scroll") {
      return InputEvent{
          WheelTurn{.dx = e.at("dx").get<std::int64_t>(), .dy = e.at("dy").get<std::int64_t>()}};
    }
    if (type == "key") {
      return InputEvent{KeyChange{.key = e.at("key").get<std::string>(),
                                  .pressed = e.at("pressed").get<bool>(),
                                  .modifiers = e.value("modifiers", std::vector<std::string>{})}};
    }
    return Error{"unknown input event type " + type};
  } catch (const nlohmann::json::exception& ex) {
    return Error{std::string("bad input event: ") + ex.what()};
  }
}

}  // namespace lumaquill::platform
