/*
 * Generates a capture without a screen: a grey picture held in one buffer, with a lighter bar that
 * moves on each frame. The option text becomes a size and an optional frame limit, which the
 * factory passes to each source it opens. A source's run loop tests for a stop, then for the
 * limit, moves the bar, delivers the buffer and sleeps until the next deadline. Frames are made
 * and delivered on the thread that calls run.
 */
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/backend_options.h"
#include "platform/frames/frame_source.h"

namespace lumaquill::platform {
namespace {

constexpr std::uint32_t kBarWidth = 32;
constexpr std::uint32_t kBarStep = 8;
// Rows carry padding, as real captures' rows often do.
constexpr std::size_t kRowPadding = 64;

class SyntheticFrameSource final : public FrameSource {
 public:
  // pixels_ is sized from pitch_, so pitch_ must stay declared before it. A width of 1281 gives
  // rows of 1281 * 4 + 64 = 5188 bytes, whose padding stays zero.
  SyntheticFrameSource(SyntheticSourceOptions options, std::chrono::microseconds interval)
      : options_(options),
        interval_(interval),
        pitch_(static_cast<std::size_t>(options.width) * 4 + kRowPadding),
        pixels_(pitch_ * options.height, 0) {
    for (std::uint32_t y = 0; y < options_.height; ++y) paint(y, 0, options_.width, 0x30);
  }

  std::optional<SourceCrop> crop() const override { return std::nullopt; }

  Result<CaptureEnd> run(const FrameCallback& on_frame, std::stop_token stop) override {
    std::mutex mutex;
    std::condition_variable_any wake;
    auto next = std::chrono::steady_clock::now();
    for (std::uint64_t frame = 0; !stop.stop_requested(); ++frame) {
      // Tested before drawing: a limit of 3 delivers frames 0, 1 and 2 and then fails, and 0 fails
      // with no frame delivered.
      if (options_.fail_after && frame >= *options_.fail_after) {
        return Error{"Capture error: the synthetic capture failed after " + std::to_string(frame) +
                     " frames"};
      }
      move_bar(frame);
      // The bytes are a view of pixels_, which the next move_bar overwrites, so a callback that
      // needs them later must copy them.
      on_frame(SourceFrame{.bytes = pixels_,
                           .row_pitch = pitch_,
                           .width = options_.width,
                           .height = options_.height});
      // Twice per interval, so the frame handler's rate gate has frames to drop.
      next += interval_ / 2;
      std::unique_lock lock(mutex);
      // The predicate is constantly false, so only the deadline or a stop ends the wait. Deadlines
      // add up from the start rather than from each delivery, so a slow callback is followed by
      // frames without a wait until the schedule is caught up.
      wake.wait_until(lock, stop, next, [] { return false; });
    }
    return CaptureEnd::Stopped;
  }

 private:
  void paint(std::uint32_t y, std::uint32_t x0, std::uint32_t x1, std::uint8_t level) {
    std::uint8_t* row = pixels_.data() + y * pitch_;
    for (std::uint32_t x = x0; x < x1; ++x) {
      row[x * 4 + 0] = level;
      row[x * 4 + 1] = level;
      row[x * 4 + 2] = level;
      row[x * 4 + 3] = 0xff;
    }
  }

  // Only the old and the new bar are repainted: a frame costs little beyond its delivery.
  void move_bar(std::uint64_t frame) {
    // Keeps a bar in a picture wider than 32 from crossing the right edge: at width 1281 the span
    // is 1249, so frame 156 puts it at 1248 and frame 157 at 7. Narrower pictures get span 1,
    // which avoids a modulo by zero and holds the bar at 0.
    const std::uint32_t span = options_.width > kBarWidth ? options_.width - kBarWidth : 1;
    const auto x = static_cast<std::uint32_t>((frame * kBarStep) % span);
    for (std::uint32_t y = 0; y < options_.height; ++y) {
      // The old bar goes first because the two usually overlap: with a step of 8, erasing second
      // would wipe 24 columns of the new one.
      paint(y, bar_x_, std::min(bar_x_ + kBarWidth, options_.width), 0x30);
      paint(y, x, std::min(x + kBarWidth, options_.width), 0xf0);
    }
    bar_x_ = x;
  }

  SyntheticSourceOptions options_;
  std::chrono::microseconds interval_;
  std::size_t pitch_;
  std::vector<std::uint8_t> pixels_;
  std::uint32_t bar_x_ = 0;
};

class SyntheticFrameSources final : public FrameSources {
 public:
  explicit SyntheticFrameSources(SyntheticSourceOptions options) : options_(options) {}

  // Every target is the whole picture, as recorded: its size made even.
  Result<ResolvedTarget> resolve(const std::string&, const std::optional<std::string>&,
                                 std::optional<std::uint64_t>) override {
    // 1281x721 resolves to 1280x720, while the delivered frames keep the odd column and row.
    return ResolvedTarget{.kind = ResolvedTarget::Kind::Monitor,
                          .rect = {0, 0, static_cast<int>(options_.width & ~1u),
                                   static_cast<int>(options_.height & ~1u)}};
  }

  Result<std::unique_ptr<FrameSource>> open(const ResolvedTarget&,
                                            const CaptureRequest& request) override {
    return std::unique_ptr<FrameSource>(
        std::make_unique<SyntheticFrameSource>(options_, request.interval));
  }

 private:
  SyntheticSourceOptions options_;
};

}  // namespace

Result<SyntheticSourceOptions> parse_synthetic_source(const std::string& text) {
  const auto parts = backend_option_parts(text, "synthetic");
  if (!parts) return Error{"unknown frame source " + text};
  SyntheticSourceOptions options;
  for (const std::string_view part : *parts) {
    if (part.starts_with("fail-after=")) {
      std::uint64_t n = 0;
      if (!parse_option_number(part.substr(11), n)) return Error{"bad fail-after in " + text};
      options.fail_after = n;
      continue;
    }
    const auto x = part.find('x');
    // The lower bound of 2 keeps the even size that resolve reports above zero.
    if (x == std::string_view::npos || !parse_option_number(part.substr(0, x), options.width) ||
        !parse_option_number(part.substr(x + 1), options.height) || options.width < 2 ||
        options.height < 2 || options.width > 16384 || options.height > 16384) {
      return Error{"bad size in " + text};
    }
  }
  return options;
}

std::shared_ptr<FrameSources> make_synthetic_frame_sources(SyntheticSourceOptions options) {
  return std::make_shared<SyntheticFrameSources>(options);
}

}  // namespace lumaquill::platform
