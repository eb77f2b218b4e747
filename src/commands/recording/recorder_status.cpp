#include "commands/recording/recorder_status.h"

namespace lumaquill::commands::recording {

nlohmann::json recorder_status(video::recorder::VideoRecorderState& state) {
  static constexpr const char* kPhases[] = {"idle", "starting", "recording", "stopping"};
  const auto run = state.recording();
  return {{"phase", kPhases[static_cast<int>(state.phase())]},
          {"tracking", state.input_tracker().armed()},
          {"input_events", state.input_tracker().reported()},
          {"sent", run ? run->counts.sent.load() : 0},
          {"dropped", run ? run->counts.dropped.load() : 0}};
}

}  // namespace lumaquill::commands::recording
