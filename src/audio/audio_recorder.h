#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumaquill::audio {

// The audio captures feeding a recording or a level preview: a stop for each running capture
// and the mute flags their callbacks read without taking the mutex.
struct AudioRecorder {
  std::mutex mutex;
  std::vector<std::function<void()>> stop_senders;
  std::shared_ptr<std::atomic<bool>> mic_muted = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> sys_muted = std::make_shared<std::atomic<bool>>(false);
};

// Ends every audio capture, each in turn (one whose stream has already ended ignores it), and
// empties the list. The caller holds the mutex.
inline void stop_audio_captures(AudioRecorder& audio) {
  auto senders = std::move(audio.stop_senders);
  audio.stop_senders.clear();
  for (auto& send : senders) {
    if (send) send();
  }
}

}  // namespace lumaquill::audio
