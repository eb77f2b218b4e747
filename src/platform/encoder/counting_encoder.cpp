/*
 * Stands in for a video encoder by draining the frame feed and counting what arrives. The option
 * text is parsed beforehand, the factory copies the result into every encoder it makes, and run()
 * applies it frame by frame. The totals go to the video path as JSON only when the feed ends
 * without a set failure; meanwhile another thread can read progress().
 */
#include <atomic>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/backend_options.h"
#include "platform/encoder/encoder_sink.h"

namespace lumaquill::platform {
namespace {

class CountingEncoder final : public EncoderSink {
 public:
  explicit CountingEncoder(CountingEncoderOptions options) : options_(options) {}

  Result<void> run(EncoderJob job, FrameFeed& feed) override {
    const std::size_t expected = FrameLayout{job.width, job.height}.bytes();
    std::uint64_t frames = 0;
    std::uint64_t ticks = 0;
    std::uint64_t wrong_size = 0;
    SharedFrame previous;
    while (const auto paced = feed.next()) {
      const auto& frame = paced->picture;
      if (frame->size() != expected) ++wrong_size;
      // A picture just encoded costs next to nothing again, as for a real encoder.
      if (options_.frame_cost.count() > 0 && frame != previous) {
        std::this_thread::sleep_for(options_.frame_cost);
      }
      // Holding the last picture also keeps its buffer from being reused, so an equal pointer
      // really means the same picture.
      previous = frame;
      // The last tick counts in full: pictures at ticks 0, 1 and 4 give 5 frames but 3 pictures.
      ticks = paced->tick + 1;
      progress_.store(++frames);
      // Checked after counting, so 0 fails on the first frame just as 1 does, and no file is
      // written.
      if (options_.fail_after && frames >= *options_.fail_after) {
        // Like an encoder that died: it reads nothing more.
        return Error{"the counting encoder failed after " + std::to_string(frames) + " frames"};
      }
    }
    std::ofstream out(job.video_path, std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{"frames", ticks},
                          {"pictures", frames},
                          {"width", job.width},
                          {"height", job.height},
                          {"wrongSize", wrong_size}}
               .dump();
    if (!out.flush()) return Error{"cannot write " + job.video_path.string()};
    return Ok{};
  }

  std::uint64_t progress() const override { return progress_.load(); }

 private:
  CountingEncoderOptions options_;
  std::atomic<std::uint64_t> progress_{0};
};

}  // namespace

Result<CountingEncoderOptions> parse_counting_encoder(const std::string& text) {
  const auto parts = backend_option_parts(text, "counting");
  if (!parts) return Error{"unknown encoder " + text};
  CountingEncoderOptions options;
  for (const std::string_view part : *parts) {
    std::uint64_t n = 0;
    // A known name whose number does not parse falls through to the error too; a repeated option
    // keeps its last value.
    if (part.starts_with("frame-cost-us=") && parse_option_number(part.substr(14), n)) {
      options.frame_cost = std::chrono::microseconds(n);
    } else if (part.starts_with("fail-after=") && parse_option_number(part.substr(11), n)) {
      options.fail_after = n;
    } else {
      return Error{"bad option " + std::string(part) + " in " + text};
    }
  }
  return options;
}

EncoderFactory make_counting_encoder(CountingEncoderOptions options) {
  return [options] { return std::make_unique<CountingEncoder>(options); };
}

}  // namespace lumaquill::platform
