/*
 * Checks that stop_audio_captures calls the registered senders in order, skips a null one and
 * clears the list, so that stopping again, or with nothing running, calls none.
 */
#include "audio/audio_recorder.h"

#include <gtest/gtest.h>

namespace lumaquill::audio {
namespace {

TEST(AudioRecorderTest, StoppingSignalsEachCaptureOnceAndEmptiesTheList) {
  AudioRecorder audio;
  stop_audio_captures(audio);  // nothing running

  std::vector<int> signalled;
  audio.stop_senders.push_back([&] { signalled.push_back(1); });
  audio.stop_senders.push_back(nullptr);  // a capture whose stream has already ended
  audio.stop_senders.push_back([&] { signalled.push_back(3); });
  stop_audio_captures(audio);
  EXPECT_EQ(signalled, (std::vector<int>{1, 3}));
  EXPECT_TRUE(audio.stop_senders.empty());
  stop_audio_captures(audio);
  EXPECT_EQ(signalled.size(), 2u);
}

}  // namespace
}  // namespace lumaquill::audio
