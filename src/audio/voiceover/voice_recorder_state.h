#pragma once

// Voice-over takes: at most one at a time, recorded from a microphone while the editor plays,
// and written as a WAV file where the UI says once the take is stopped.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/voiceover/spool_file.h"
#include "audio/voiceover/voice_take.h"
#include "audio/voiceover/voiceover_wav.h"
#include "base/console.h"
#include "base/result.h"
#include "platform/audio/audio_capture.h"

namespace lumaquill::audio::voiceover {

struct VoiceRecorderBackends {
  std::shared_ptr<platform::AudioCaptures> captures;
  Console* console = &standard_console();
  std::uint64_t data_limit = kWavDataLimit;  // smaller in tests
  std::vector<std::filesystem::path> spool_folders = voiceover::spool_folders();
};

// The voice-over recorder's managed state: the running take, if any, behind one mutex.
class VoiceRecorderState {
 public:
  explicit VoiceRecorderState(VoiceRecorderBackends backends);

  // Starts a take on the microphone named, or the default one; returns once it records. A take
  // already running is not disturbed: the start is refused.
  Result<void> start(const std::optional<std::string>& device);

  // Ends the take and writes it to `out_path`; returns its length in seconds. A path that cannot
  // take the file is refused and the take ends unsaved, so the microphone never records on
  // with no take left for the UI to stop.
  Result<double> stop(const std::string& out_path);

 private:
  const VoiceRecorderBackends backends_;
  std::mutex mutex_;
  std::unique_ptr<VoiceTake> take_;
};

}  // namespace lumaquill::audio::voiceover
