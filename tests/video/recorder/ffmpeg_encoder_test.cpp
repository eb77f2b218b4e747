#include "video/recorder/ffmpeg_encoder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "temp_folder.h"
#include "video/recorder/ffmpeg_on_path.h"
#include "video/recorder/frame_queue.h"

namespace lumaquill::video::recorder {
namespace {

namespace fs = std::filesystem;
namespace process = platform::process;
using testing::TempFolder;

using testing::ffmpeg_on_path;

platform::EncoderJob job_in(const fs::path& folder, std::uint32_t w = 64, std::uint32_t h = 32) {
  platform::EncoderJob job;
  job.width = w;
  job.height = h;
  job.settings = {.fps = 30};
  job.folder = folder;
  job.video_path = folder / "recording.mp4";
  job.ffmpeg = &ffmpeg_on_path;
  return job;
}

void push_frames(FrameQueue& queue, int n, std::uint32_t w = 64, std::uint32_t h = 32) {
  queue.set_capacity(platform::FrameLayout{w, h}.bytes() * (n + 1));
  for (int i = 0; i < n; ++i) {
    auto frame = std::make_shared<FrameBuffer>(platform::FrameLayout{w, h}.bytes(),
                                               static_cast<std::uint8_t>(i * 7));
    ASSERT_TRUE(queue.push(std::move(frame)));
  }
}

TEST(FfmpegEncoderTest, EncodesTheFramesItIsGiven) {
  TempFolder dir;
  FrameQueue queue;
  push_frames(queue, 45);
  queue.close();
  auto encoder = *make_ffmpeg_encoder()();
  const auto done = encoder->run(job_in(dir.path()), queue);
  ASSERT_TRUE(done) << done.error();
  EXPECT_TRUE(mp4_has_frames(dir.path() / "recording.mp4"));
  EXPECT_GT(encoder->progress(), 45u);
}

// Every way FFmpeg can fail ends the run with an error, at once: the frame feed is never
// closed in these cases, as in a recording that is still running.
TEST(FfmpegEncoderTest, FailuresEndTheRunWithAClearError) {
  struct Case {
    const char* name;
    std::function<void(platform::EncoderJob&)> change;
    std::string starts_with;
    std::string holds;
  };
  const Case cases[] = {
      {"no FFmpeg",
       [](auto& job) { job.ffmpeg = [] { return Result<process::Command>(Error{"not here"}); }; },
       "FFmpeg not found: not here", ""},
      {"FFmpeg cannot start",
       [](auto& job) {
         job.ffmpeg = [] {
           process::Command c;
           c.program = "/nonexistent/ffmpeg";
           return Result<process::Command>(std::move(c));
         };
       },
       "Failed to spawn ffmpeg: /nonexistent/ffmpeg", ""},
      {"a codec FFmpeg does not know",
       [](auto& job) { job.settings.video_codec = "no_such_codec"; }, "FFmpeg failed (exit code",
       "no_such_codec"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    FrameQueue queue;
    push_frames(queue, 3);
    auto job = job_in(dir.path());
    bool audio_ended = false;
    job.end_audio = [&] { audio_ended = true; };
    c.change(job);
    auto encoder = *make_ffmpeg_encoder()();
    const auto done = encoder->run(std::move(job), queue);
    ASSERT_FALSE(done);
    EXPECT_TRUE(done.error().starts_with(c.starts_with)) << done.error();
    EXPECT_NE(done.error().find(c.holds), std::string::npos) << done.error();
    EXPECT_TRUE(audio_ended);
    EXPECT_FALSE(encoder->kept_partial());
  }
}

// FFmpeg given no frame at all exits 0 with an MP4 that holds nothing: that is no recording.
TEST(FfmpegEncoderTest, NoFramesIsAnError) {
  TempFolder dir;
  FrameQueue queue;
  queue.close();
  auto encoder = *make_ffmpeg_encoder()();
  const auto done = encoder->run(job_in(dir.path()), queue);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("The recording holds no frames")) << done.error();
  EXPECT_FALSE(encoder->kept_partial());
}

// Too little room left in the output folder: the recording ends early and says so, keeping
// what it has.
TEST(FfmpegEncoderTest, ALowDiskEndsTheRecordingAndKeepsThePart) {
  TempFolder dir;
  FrameQueue queue;
  push_frames(queue, 90);
  auto encoder = *make_ffmpeg_encoder(
      {.disk_reserve_bytes = ~0ull, .disk_check_interval = std::chrono::milliseconds(0)})();
  const auto done = encoder->run(job_in(dir.path()), queue);
  ASSERT_FALSE(done);
  EXPECT_TRUE(
      done.error().starts_with("The disk holding " + dir.path().string() + " is almost full"))
      << done.error();
  EXPECT_TRUE(encoder->kept_partial());
  EXPECT_NE(done.error().find("kept in " + (dir.path() / "recording.mp4").string()),
            std::string::npos)
      << done.error();
  EXPECT_TRUE(mp4_has_frames(dir.path() / "recording.mp4"));
}

TEST(FfmpegEncoderTest, TheLogKeepsTheTellingLine) {
  FfmpegLog log;
  log.error_output("[info] Input #0, rawvideo, from 'pipe:3':");
  EXPECT_FALSE(log.saw_error());
  EXPECT_EQ(log.telling_line(), "");
  log.error_output("[warning] Past duration 0.6 too large");
  EXPECT_EQ(log.telling_line(), "Past duration 0.6 too large");
  log.error_output("[error] Error closing file file:/x.mp4: No space left on device");
  log.error_output("[info] frame=  10");
  EXPECT_TRUE(log.saw_error());
  EXPECT_EQ(log.telling_line(), "Error closing file file:/x.mp4: No space left on device");
  for (int i = 0; i < 50; ++i) log.error_output("[info] line");
  EXPECT_EQ(log.last_lines().size(), FfmpegLog::kKept);
  log.progress("frame=42");
  EXPECT_EQ(log.frames(), 42u);
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The recording ends as a plain MP4, one index for the whole file, which players read their
// length from.
TEST(FfmpegEncoderTest, TheFinishedFileIsPlain) {
  TempFolder dir;
  FrameQueue queue;
  push_frames(queue, 100);
  queue.close();
  ASSERT_TRUE((*make_ffmpeg_encoder()())->run(job_in(dir.path()), queue));
  const auto bytes = contents(dir.path() / "recording.mp4");
  EXPECT_EQ(bytes.find("moof"), std::string::npos);
  EXPECT_NE(bytes.find("moov"), std::string::npos);
  EXPECT_TRUE(mp4_has_frames(dir.path() / "recording.mp4"));
  EXPECT_FALSE(fs::exists(dir.path() / "recording.mp4.plain.part"));
}

// A fragmented MP4 cut anywhere stays readable up to its last whole fragment.
TEST(FfmpegEncoderTest, WhichFilesHoldFrames) {
  TempFolder dir;
  const fs::path whole = dir.path() / "fragmented.mp4";
  auto make = *ffmpeg_on_path();
  for (const char* a :
       {"-v", "error", "-f", "lavfi", "-i", "testsrc=s=64x32:r=30:d=3", "-c:v", "libx264", "-g",
        "30", "-movflags", "+frag_keyframe+empty_moov+default_base_moof"}) {
    make.arg(a);
  }
  make.arg(whole.string());
  const auto made = process::run_to_end(std::move(make), std::chrono::seconds(30));
  ASSERT_TRUE(made && made->status.code == 0);
  const auto size = fs::file_size(whole);
  const auto cut = [&](std::uintmax_t bytes) {
    const fs::path p = dir.path() / ("cut" + std::to_string(bytes) + ".mp4");
    fs::copy_file(whole, p);
    fs::resize_file(p, bytes);
    return p;
  };
  EXPECT_TRUE(mp4_has_frames(whole));
  EXPECT_TRUE(mp4_has_frames(cut(size - 10)));  // the last fragment cut short
  EXPECT_FALSE(mp4_has_frames(cut(40)));        // no movie header
  EXPECT_FALSE(mp4_has_frames(cut(contents(whole).find("moof") + 20)));  // header only
  EXPECT_FALSE(mp4_has_frames(dir.path() / "missing.mp4"));

  // A plain MP4 with its index first.
  const fs::path plain = dir.path() / "plain.mp4";
  auto copy = *ffmpeg_on_path();
  for (const char* a : {"-v", "error", "-i"}) copy.arg(a);
  copy.arg(whole.string());
  for (const char* a : {"-c", "copy", "-movflags", "+faststart"}) copy.arg(a);
  copy.arg(plain.string());
  const auto copied = process::run_to_end(std::move(copy), std::chrono::seconds(30));
  ASSERT_TRUE(copied && copied->status.code == 0);
  EXPECT_TRUE(mp4_has_frames(plain));
}

}  // namespace
}  // namespace lumaquill::video::recorder
