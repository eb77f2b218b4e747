#include "audio/voiceover/voice_recorder_state.h"

#include "audio/voiceover/voiceover_file.h"
#include "audio/voiceover/voiceover_writer.h"

namespace lumaquill::audio::voiceover {
namespace {

constexpr const char* kAlreadyRecording = "A voice-over recording is already in progress";

}  // namespace

VoiceRecorderState::VoiceRecorderState(VoiceRecorderBackends backends)
    : backends_(std::move(backends)) {}

Result<void> VoiceRecorderState::start(const std::optional<std::string>& device) {
  {
    std::lock_guard lock(mutex_);
    if (take_) return Error{kAlreadyRecording};
  }
  // Opening a stream can take a while: the state stays free for a stop meanwhile.
  auto take = VoiceTake::start(*backends_.captures, device,
                               {.console = backends_.console,
                                .data_limit = backends_.data_limit,
                                .spool_folders = backends_.spool_folders});
  if (!take) return Error{std::move(take).error()};
  std::unique_ptr<VoiceTake> lost;  // a take started meanwhile wins; this one ends unlocked
  {
    std::lock_guard lock(mutex_);
    if (take_) {
      lost = *std::move(take);
    } else {
      take_ = *std::move(take);
      return Ok{};
    }
  }
  return Error{kAlreadyRecording};
}

Result<double> VoiceRecorderState::stop(const std::string& out_path) {
  std::unique_ptr<VoiceTake> take;
  {
    std::lock_guard lock(mutex_);
    if (!take_) return Error{"No voice-over recording in progress"};
    take = std::move(take_);
  }
  // A path that cannot take the file ends the take unsaved, its spool file gone with it.
  auto file = create_voiceover_file(out_path);
  if (!file) return Error{std::move(file).error()};
  const TakeSamples samples = take->finish();
  take.reset();
  if (auto written = write_take_file(*std::move(file), out_path, samples); !written) {
    return Error{std::move(written).error()};
  }
  return take_duration(samples.bytes / sizeof(float), samples.channels, samples.sample_rate);
}

}  // namespace lumaquill::audio::voiceover
