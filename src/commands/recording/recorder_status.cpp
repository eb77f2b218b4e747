#include "commands/recording/recorder_status.h"

namespace lumaquill::commands::recording {

nlohmann::json recorder_status(video::recorder::VideoRecorderState& state) {
  static constexpr const char* kPhases[] = {"idle", "starting", "recording", "stopping"};
  const auto run = state.recording();
  return {{"phase", kPhases[static_cast<int>(state.phase())]},
          {"tracking", state.input_tracker().armed()},
          {"input_events", state.input_tracker().reported()},
          {"sent", run ? run->counts.sent.load() : 0},
          {"dropped", run ? run->counts.dropped.load() : 0},
          // Every tick of recording time so far, in the file with a picture of its own or not.
          {"ticks", run ? run->counts.sent.load() + run->counts.dropped.load() : 0}};
}

}  // namespace lumaquill::commands::recording
