/*
 * Answers the UI's question for cameras by turning the platform's list into JSON, with a missing
 * backend and a failed listing both reported as command errors.
 */
#include "commands/recording/webcam_commands.h"

#include "platform/platform_loader.h"

namespace lumaquill::commands::recording {

CommandResult webcams_answer(platform::camera::Cameras* cameras) {
  if (!cameras) return command_error("webcam capture is not available in this build");
  auto listed = cameras->list();
  if (!listed) return command_error(std::move(listed).error());
  // Made an array up front, so that a machine without cameras answers [] and not null, which is
  // what a default JSON value would give.
  auto answer = nlohmann::json::array();
  for (const auto& camera : *listed)
    answer.push_back({{"name", camera.name}, {"index", camera.index}});
  return command_ok(std::move(answer));
}

CommandRows webcam_commands() {
  return {command<GetWebcamsArgs>("get_webcams", CommandMode::Async, no_args,
                                  [](CommandContext& context, GetWebcamsArgs) {
                                    return webcams_answer(context.platform().cameras.get());
                                  })};
}

}  // namespace lumaquill::commands::recording
