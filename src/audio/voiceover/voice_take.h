#pragma once

// One voice-over take while it runs: the microphone's stream, its buffers turned into floats
// and queued, and the thread that spools them to a file until the take is finished.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/voiceover/voiceover_wav.h"
#include "base/console.h"
#include "base/result.h"
#include "base/unique_fd.h"
#include "platform/audio/audio_capture.h"

namespace lumaquill::audio::voiceover {

struct TakeSettings {
  Console* console = nullptr;  // where failures of the stream are said
  // Sample bytes kept at most; what comes after is not kept.
  std::uint64_t data_limit = kWavDataLimit;
  std::vector<std::filesystem::path> spool_folders;
};

// What a finished take leaves: 32-bit float samples, `bytes` of them (whole frames) from the
// start of `spool`.
struct TakeSamples {
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  std::uint64_t bytes = 0;
  UniqueFd spool;
};

class TakeInput;

class VoiceTake {
 public:
  // Opens the stream on the microphone named, or the default one, and returns once it runs. On
  // failure the stream's error text, also said on the console's standard error.
  static Result<std::unique_ptr<VoiceTake>> start(platform::AudioCaptures& captures,
                                                  const std::optional<std::string>& device,
                                                  const TakeSettings& settings);

  // A take dropped unfinished ends its stream; its samples are lost.
  ~VoiceTake();
  VoiceTake(const VoiceTake&) = delete;
  VoiceTake& operator=(const VoiceTake&) = delete;

  // Ends the stream and returns once every buffer it delivered is spooled.
  TakeSamples finish();

 private:
  VoiceTake(std::shared_ptr<platform::AudioCapture> stream, std::shared_ptr<TakeInput> input,
            std::shared_ptr<platform::AudioChunkQueue> queue, UniqueFd spool,
            std::uint64_t data_limit);
  void end();
  void spool_chunks();

  const std::shared_ptr<platform::AudioCapture> stream_;
  const platform::AudioFormat format_;
  const std::shared_ptr<TakeInput> input_;
  const std::shared_ptr<platform::AudioChunkQueue> queue_;
  const std::uint64_t data_limit_;
  UniqueFd spool_;
  std::uint64_t kept_ = 0;  // the spool thread's until it has ended
  bool ended_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

}  // namespace lumaquill::audio::voiceover
