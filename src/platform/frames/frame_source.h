#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>

#include "base/result.h"
#include "platform/capture/capture_context.h"
#include "platform/clock/clock.h"
#include "platform/frames/frame_schedule.h"
#include "platform/monitors/monitor_layer.h"

namespace lumaquill::platform {

// One captured picture as the source holds it: rows of `row_pitch` bytes, 8-bit B,G,R,X.
struct SourceFrame {
  std::span<const std::uint8_t> bytes;
  std::size_t row_pitch = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // When the picture was asked of the server (before the read, so the read's own time does not
  // count); sources that cannot tell leave it to the time it arrives.
  std::optional<Clock::Instant> captured_at;
};

// The part of each frame a recording keeps (an area target), relative to the frame.
struct SourceCrop {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const SourceCrop&) const = default;
};

// A recording's target, resolved once as it starts: what the capture records, and what the
// tracking file and the recording frame are told.
struct ResolvedTarget {
  enum class Kind { Monitor, Area, Window };
  Kind kind = Kind::Monitor;
  // What is recorded, in root coordinates, width and height even: the monitor, the area within
  // it, or the window's client area as the recording starts.
  Rect rect;
  std::uint32_t window = 0;  // the X window of a window target
  CaptureContext context() const {
    return {rect.x, rect.y, static_cast<std::uint32_t>(rect.width),
            static_cast<std::uint32_t>(rect.height)};
  }
  bool operator==(const ResolvedTarget&) const = default;
};

// What a recording asks the source for.
struct CaptureRequest {
  std::string target;             // "screen", "window" or "area"
  std::optional<std::string> id;  // a monitor index, a window title, "monitor:x,y,w,h"
  // From the recording's settings.
  std::chrono::microseconds interval;
  bool cursor;
  // The recording's ticks, which a source that can time its grabs takes its pictures at.
  std::shared_ptr<FrameSchedule> schedule = nullptr;
};

using FrameCallback = std::function<void(const SourceFrame&)>;

// Why a capture ended without failing.
enum class CaptureEnd { Stopped, ItemClosed };

// A running capture of one target.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  // The crop an area target keeps of every frame; none for whole monitors and windows.
  virtual std::optional<SourceCrop> crop() const = 0;
  // Runs on the calling (capture) thread, delivering frames one at a time, until `stop` is
  // requested, the recorded item goes away (a window closed or unmapped), or the capture fails
  // (the error, "Capture error: ...", says why). Returns within one frame interval of a stop.
  virtual Result<CaptureEnd> run(const FrameCallback& on_frame, std::stop_token stop) = 0;
};

// The kind of backend: what a target covers, and opening a capture of it.
class FrameSources {
 public:
  virtual ~FrameSources() = default;
  // The target as the UI names it ("screen" and a monitor index, "window" and a title or the
  // chosen window's id, "area" and "monitor:x,y,w,h"), or the text of why it cannot be recorded.
  virtual Result<ResolvedTarget> resolve(const std::string& target,
                                         const std::optional<std::string>& id,
                                         std::optional<std::uint64_t> window_id = {}) = 0;
  virtual Result<std::unique_ptr<FrameSource>> open(const ResolvedTarget& target,
                                                    const CaptureRequest& request) = 0;
};

// A picture of a given size with a bar moving across it, delivered twice per interval; with
// `fail_after`, the capture fails after that many frames.
struct SyntheticSourceOptions {
  std::uint32_t width = 1281;
  std::uint32_t height = 721;
  std::optional<std::uint64_t> fail_after;
};

// Reads "synthetic[:WxH][:fail-after=N]".
Result<SyntheticSourceOptions> parse_synthetic_source(const std::string& text);
std::shared_ptr<FrameSources> make_synthetic_frame_sources(SyntheticSourceOptions options);

// Where nothing can capture the screen: every target is refused with `reason`.
std::shared_ptr<FrameSources> make_refusing_frame_sources(std::string reason);

}  // namespace lumaquill::platform
