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

#include "base/console.h"
#include "base/result.h"
#include "base/unique_fd.h"
#include "platform/audio/audio_capture.h"
#include "platform/encoder/frame_layout.h"
#include "platform/encoder/recording_settings.h"
#include "platform/process/child_process.h"

namespace lumaquill::platform {

// One paced frame of the recording's even width and height, laid out as `FrameLayout` says
// (yuv420p, BT.601 limited range).
using FrameBuffer = std::vector<std::uint8_t>;
// Frames are shared, never copied on their way: a screen that stands still sends one picture
// again and again, and a buffer is reused once its last holder lets go.
using SharedFrame = std::shared_ptr<const FrameBuffer>;

// One paced frame: its picture and the tick of recording time it stands for (tick / fps
// seconds in). Ticks only grow; a tick without a frame of its own shows the frame before it, so a
// frame lasts until the next one's tick.
struct PacedFrame {
  SharedFrame picture;
  std::uint64_t tick = 0;
};

// The encoder's side of the frame queue.
class FrameFeed {
 public:
  virtual ~FrameFeed() = default;
  // The next frame; waits for one. None once the stream has ended and been drained; the last
  // frame given then stands for the recording's last tick.
  virtual std::optional<PacedFrame> next() = 0;
  // The encoder can take no more (it has ended early): queued frames and those still to come are
  // let go, and a waiting `next` returns null.
  virtual void abandon() = 0;
};

// One started audio source: its samples (32-bit float, interleaved) arrive on `pipe`, written
// by the recorder's audio writer, which ends when the capture does.
struct EncoderAudioInput {
  AudioRole role = AudioRole::System;
  AudioFormat format;
  UniqueFd pipe;
  std::filesystem::path wav;
};

// What one recording's encoder is given.
struct EncoderJob {
  RecordingSettings settings;
  // The size of every frame, fixed by the first one.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::filesystem::path video_path;
  std::filesystem::path folder;
  // The started audio sources, system first.
  std::vector<EncoderAudioInput> audio;
  // The FFmpeg command to add arguments to, or why there is none.
  std::function<Result<process::Command>()> ffmpeg;
  // Ends the audio sources early, so that an encoder that stops before the recording does
  // sees the end of every input.
  std::function<void()> end_audio;
  Console* console = nullptr;
};

// Writes a recording's files from its paced frames, on the encoder thread.
class EncoderSink {
 public:
  virtual ~EncoderSink() = default;
  // Encodes every frame of `feed` until it ends; an error ends the recording.
  virtual Result<void> run(EncoderJob job, FrameFeed& feed) = 0;
  // Grows while the encoder makes progress; a stop gives up on a sink whose count stands still.
  virtual std::uint64_t progress() const = 0;
  // Gives up on an encoder that stopped making progress: whatever it runs is ended at once.
  virtual void abort() {}
  // After `run` failed: whether a playable part of the recording was kept (the video, else its
  // sound), to be announced.
  virtual bool kept_partial() const { return false; }
};

// Makes each recording's encoder as the recording starts, or says why none can be made here;
// the start is then refused with that text.
using EncoderFactory = std::function<Result<std::unique_ptr<EncoderSink>>()>;

// Where nothing can encode a recording: every start is refused with `reason`.
EncoderFactory make_refusing_encoder(std::string reason);

// Counts frames instead of encoding them and writes the count to the video path as JSON
// {"frames": the ticks the video lasts, "pictures": the frames it was given, "width", "height"}.
// With `frame_cost` it takes that long for each new picture (an encoder too slow for the rate;
// the picture it has just had again is free); with `fail_after` it fails after that many
// frames.
struct CountingEncoderOptions {
  std::chrono::microseconds frame_cost{0};
  std::optional<std::uint64_t> fail_after;
};

// Reads "counting[:frame-cost-us=N][:fail-after=N]".
Result<CountingEncoderOptions> parse_counting_encoder(const std::string& text);
EncoderFactory make_counting_encoder(CountingEncoderOptions options);

}  // namespace lumaquill::platform
