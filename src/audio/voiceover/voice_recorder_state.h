#pragma once

#include <mutex>

namespace lumaquill::audio::voiceover {

// The voice-over recorder's managed state: the running capture, if any, behind one mutex.
class VoiceRecorderState {
 public:
  std::mutex mutex;
};

}  // namespace lumaquill::audio::voiceover
