#include "editor/video_thumbnails.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/base64.h"
#include "base/decimal_text.h"
#include "editor/video_probe.h"
#include "platform/ffmpeg/ffmpeg_file.h"
#include "platform/ffmpeg/ffmpeg_job.h"

namespace lumaquill::editor {
namespace {

constexpr std::uint32_t kDefaultWidth = 160;
// One frame after a seek takes FFmpeg well under a second; this is a run that will not end.
constexpr std::chrono::seconds kImageLimit{60};

// One image's run: the JPEG's bytes (empty when FFmpeg wrote none), or why it could not run.
Result<std::string> run_one(const platform::ProgramLookup& ffmpeg, const std::string& path,
                            double time, std::uint32_t width, bool key_frame) {
  auto command = ffmpeg();
  if (!command) return Error{std::move(command).error()};
  auto ran = platform::run_ffmpeg_job(
      std::move(*command),
      {.args = thumbnail_arguments(time, path, width, key_frame), .total = kImageLimit});
  if (!ran) return Error{"Failed to spawn ffmpeg for thumbnail: " + ran.error()};
  if (ran->finished.stalled || ran->finished.timed_out) {
    return Error{"Failed to make a thumbnail: " + ran->failure()};
  }
  // A seek past the last frame exits quietly without output: that image is skipped.
  return std::move(ran->finished.output);
}

}  // namespace

nlohmann::json to_json(const VideoThumbnail& thumbnail) {
  return {{"time", thumbnail.time}, {"data", thumbnail.data}};
}

std::vector<std::string> thumbnail_arguments(double time, const std::string& path,
                                             std::uint32_t width, bool key_frame) {
  const std::string seek = fixed_decimal(time, 3);
  std::vector<std::string> args;
  if (key_frame) {
    // The key frame at or before the time: FFmpeg decodes that one picture, not every frame
    // after it up to the time (up to two seconds of a recording's frames).
    args = {"-skip_frame", "nokey", "-noaccurate_seek"};
  }
  // One picture gains nothing from a decoder's frame threads, which first start a thread per
  // core and queue frames across them: one thread gives it sooner.
  for (std::string a :
       {std::string("-ss"), seek, std::string("-threads"), std::string("1"), std::string("-i"),
        platform::ffmpeg_file_argument(path), std::string("-vframes"), std::string("1"),
        std::string("-vf"), "scale=" + std::to_string(width) + ":-1", std::string("-f"),
        std::string("image2pipe"), std::string("-vcodec"), std::string("mjpeg"),
        std::string("-q:v"), std::string("8"), std::string("pipe:1")}) {
    args.push_back(std::move(a));
  }
  return args;
}

std::vector<double> thumbnail_times(double duration, std::uint32_t count) {
  std::vector<double> times;
  times.reserve(count);
  const double interval = count == 0 ? 0 : duration / count;
  for (std::uint32_t i = 0; i < count; ++i) times.push_back(i * interval);
  return times;
}

Result<std::vector<VideoThumbnail>> make_video_thumbnails(const platform::ProgramLookup& ffmpeg,
                                                          const std::string& path,
                                                          std::uint32_t count,
                                                          std::optional<std::uint32_t> width,
                                                          const VideoProber& probe) {
  if (count > kMaxThumbnails) {
    return Error{"Too many thumbnails requested: " + std::to_string(count) + " (at most " +
                 std::to_string(kMaxThumbnails) + ")"};
  }
  if (width && (*width < kMinThumbnailWidth || *width > kMaxThumbnailWidth)) {
    return Error{"Thumbnail width out of range: " + std::to_string(*width) + " (" +
                 std::to_string(kMinThumbnailWidth) + " to " + std::to_string(kMaxThumbnailWidth) +
                 ")"};
  }
  auto info = probe ? probe(path) : probe_video_info(ffmpeg, path);
  if (!info) return Error{std::move(info).error()};
  if (info->duration <= 0) return Error{"Video has zero duration"};

  const auto times = thumbnail_times(info->duration, count);
  const std::uint32_t scale = width.value_or(kDefaultWidth);
  std::vector<Result<std::string>> runs(times.size());
  std::atomic<std::size_t> next{0};
  {
    const auto worker = [&] {
      for (std::size_t i; (i = next.fetch_add(1)) < times.size();) {
        runs[i] = run_one(ffmpeg, path, times[i], scale, true);
        // After a file's last key frame the key-frame decoder may give nothing: that time is
        // decoded exactly instead.
        if (runs[i] && runs[i]->empty()) runs[i] = run_one(ffmpeg, path, times[i], scale, false);
      }
    };
    std::vector<std::jthread> pool;
    const std::size_t size = std::min<std::size_t>(kThumbnailRuns, times.size());
    for (std::size_t k = 0; k < size; ++k) pool.emplace_back(worker);
  }
  std::vector<VideoThumbnail> thumbnails;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The first failure in time order, as a run one after another would have met it.
    if (!runs[i]) return Error{std::move(runs[i]).error()};
    if (runs[i]->empty()) continue;
    thumbnails.push_back({times[i], base64_encode(*runs[i])});
  }
  return thumbnails;
}

}  // namespace lumaquill::editor
