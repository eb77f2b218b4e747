#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace lumaquill::platform {

// One paced frame: height rows of width × 4 bytes, B,G,R,X, no bytes between rows.
using FrameBuffer = std::vector<std::uint8_t>;
// Frames are shared, never copied on their way: a screen that stands still sends one picture
// again and again, and a buffer is reused once its last holder lets go.
using SharedFrame = std::shared_ptr<const FrameBuffer>;

// The encoder's side of the frame queue.
class FrameFeed {
 public:
  virtual ~FrameFeed() = default;
  // The next frame; waits for one. Null once the stream has ended and been drained.
  virtual SharedFrame next() = 0;
};

// What one recording's encoder is given.
struct EncoderJob {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t fps = 30;
  std::filesystem::path video_path;
  std::filesystem::path folder;
  std::string stamp;
  std::optional<std::string> video_codec;
  std::optional<std::string> mic_device;
  bool do_sys = true;
  bool do_mic = true;
};

// Writes a recording's files from its paced frames, on the encoder thread.
class EncoderSink {
 public:
  virtual ~EncoderSink() = default;
  // Encodes every frame of `feed` until it ends; an error ends the recording.
  virtual Result<void> run(const EncoderJob& job, FrameFeed& feed) = 0;
  // Grows while the encoder makes progress; a stop gives up on a sink whose count stands still.
  virtual std::uint64_t progress() const = 0;
};

using EncoderFactory = std::function<std::unique_ptr<EncoderSink>()>;

// Counts frames instead of encoding them and writes the count to the video path as JSON
// {"frames", "width", "height"}. With `frame_cost` it takes that long for each frame (an
// encoder too slow for the rate); with `fail_after` it fails after that many frames.
struct CountingEncoderOptions {
  std::chrono::microseconds frame_cost{0};
  std::optional<std::uint64_t> fail_after;
};

// Reads "counting[:frame-cost-us=N][:fail-after=N]".
Result<CountingEncoderOptions> parse_counting_encoder(const std::string& text);
EncoderFactory make_counting_encoder(CountingEncoderOptions options);

}  // namespace lumaquill::platform
