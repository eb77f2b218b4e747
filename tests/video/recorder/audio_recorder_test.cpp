/*
 * Checks that stopping calls each stored stop function once in insertion order, skips a null one,
 * empties the list and lowers the `capturing` flag.
 */
#include "video/recorder/audio_recorder.h"

#include <gtest/gtest.h>

namespace lumaquill::video::recorder {
namespace {

TEST(AudioRecorderTest, StoppingSignalsEachCaptureOnceAndEmptiesTheList) {
  AudioRecorder audio;
  audio.capturing->store(true);
  stop_audio_captures(audio);  // nothing running: only the flag changes
  EXPECT_FALSE(audio.capturing->load());

  std::vector<int> signalled;
  audio.capturing->store(true);
  audio.stop_senders.push_back([&] { signalled.push_back(1); });
  audio.stop_senders.push_back(nullptr);  // a capture whose thread has already ended
  audio.stop_senders.push_back([&] { signalled.push_back(3); });
  stop_audio_captures(audio);
  EXPECT_EQ(signalled, (std::vector<int>{1, 3}));
  EXPECT_TRUE(audio.stop_senders.empty());
  EXPECT_FALSE(audio.capturing->load());
  // The list is empty by now, so another stop signals nobody and the count stays at 2.
  stop_audio_captures(audio);
  EXPECT_EQ(signalled.size(), 2u);
}

}  // namespace
}  // namespace lumaquill::video::recorder
