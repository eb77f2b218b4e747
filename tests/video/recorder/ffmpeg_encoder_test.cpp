#include "video/recorder/ffmpeg_encoder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/usable_cpus.h"
#include "scoped_affinity.h"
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

// A job in `folder`/out whose FFmpeg is a shell script of `body`, written to `folder`/ffmpeg.
platform::EncoderJob job_run_by(const fs::path& folder, const std::string& body) {
  const fs::path fake = folder / "ffmpeg";
  {
    std::ofstream script(fake, std::ios::trunc);
    script << "#!/bin/sh\n" << body;
  }
  fs::permissions(fake, fs::perms::owner_all);
  auto job = job_in(folder / "out");
  fs::create_directories(job.folder);
  job.ffmpeg = [fake] {
    process::Command command;
    command.program = fake;
    return Result<process::Command>(std::move(command));
  };
  return job;
}

void push_frames(FrameQueue& queue, int n, std::uint32_t w = 64, std::uint32_t h = 32) {
  queue.set_capacity(platform::FrameLayout{w, h}.bytes() * (n + 1));
  for (int i = 0; i < n; ++i) {
    auto frame = std::make_shared<FrameBuffer>(platform::FrameLayout{w, h}.bytes(),
                                               static_cast<std::uint8_t>(i * 7));
    ASSERT_TRUE(queue.push(std::move(frame), static_cast<std::uint64_t>(i)));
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

// A recording that ends before its first frame holds nothing: that is no recording.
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
  // FFmpeg's own plain file of a recording cut short is not what is kept, and is gone.
  EXPECT_FALSE(fs::exists(dir.path() / "recording.mp4.plain.part"));
}

// Another program filled the disk before FFmpeg's first write: FFmpeg made its files and could
// write nothing into them. The recording's empty files go, and the error says nothing was kept.
TEST(FfmpegEncoderTest, FilesLeftEmptyByAFullDiskAreRemovedAndTheErrorSaysSo) {
  TempFolder dir;
  FrameQueue queue;
  push_frames(queue, 3);
  auto job = job_run_by(dir.path(),
                        "for a; do case \"$a\" in file:*) : > \"${a#file:}\";; esac; done\n"
                        "echo '[error] Error writing trailer: No space left on device' >&2\n"
                        "exit 1\n");
  int pipes[2][2];
  for (auto& ends : pipes) ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const platform::AudioRole roles[] = {platform::AudioRole::System, platform::AudioRole::Mic};
  for (int i = 0; i < 2; ++i) {
    platform::EncoderAudioInput input;
    input.role = roles[i];
    input.format = {48000, 2};
    input.pipe = UniqueFd(pipes[i][0]);
    input.wav = job.folder / (i == 0 ? "audio_system.wav" : "audio_mic.wav");
    job.audio.push_back(std::move(input));
  }
  const fs::path folder = job.folder;
  auto encoder = *make_ffmpeg_encoder()();
  const auto done = encoder->run(std::move(job), queue);
  for (auto& ends : pipes) ::close(ends[1]);
  ASSERT_FALSE(done);
  EXPECT_TRUE(done.error().starts_with("The disk holding " + folder.string() + " is full"))
      << done.error();
  EXPECT_NE(done.error().find("Nothing of the recording could be kept"), std::string::npos)
      << done.error();
  EXPECT_FALSE(encoder->kept_partial());
  EXPECT_TRUE(fs::is_empty(folder)) << fs::directory_iterator(folder)->path();
}

// libx264 is given a thread for each CPU the recording may run on (its affinity, as `taskset`
// sets it), not for each CPU of the machine: threads past those only wait for each other.
TEST(FfmpegEncoderTest, X264ThreadsFollowTheUsableCpus) {
  TempFolder dir;
  const fs::path args = dir.path() / "args";
  for (const std::size_t cpus : {1, 2}) {
    testing::ScopedAffinity pinned(cpus);
    if (!pinned.pinned() || usable_cpus() < cpus) GTEST_SKIP() << "fewer than " << cpus << " CPUs";
    FrameQueue queue;
    push_frames(queue, 3);
    fs::remove(args);
    (void)(*make_ffmpeg_encoder()())
        ->run(job_run_by(dir.path(), "printf '%s\\n' \"$@\" > '" + args.string() + "'\nexit 1\n"),
              queue);
    std::ifstream in(args);
    std::string line;
    while (std::getline(in, line) && line != "-threads") {
    }
    ASSERT_TRUE(in) << "no -threads in FFmpeg's arguments";
    std::getline(in, line);
    EXPECT_EQ(line, std::to_string(cpus));
  }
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
// length from. FFmpeg wrote it as it recorded: the end runs no FFmpeg of its own to copy the
// file (seconds of a stop at 4K or on a busy machine).
TEST(FfmpegEncoderTest, TheFinishedFileIsPlain) {
  TempFolder dir;
  FrameQueue queue;
  push_frames(queue, 100);
  queue.close();
  auto job = job_in(dir.path());
  int runs = 0;
  job.ffmpeg = [&runs] {
    ++runs;
    return ffmpeg_on_path();
  };
  ASSERT_TRUE((*make_ffmpeg_encoder()())->run(std::move(job), queue));
  EXPECT_EQ(runs, 1);
  const auto bytes = contents(dir.path() / "recording.mp4");
  EXPECT_EQ(bytes.find("moof"), std::string::npos);
  EXPECT_NE(bytes.find("moov"), std::string::npos);
  EXPECT_TRUE(mp4_has_frames(dir.path() / "recording.mp4"));
  EXPECT_FALSE(fs::exists(dir.path() / "recording.mp4.plain.part"));
}

// The frames are converted with BT.601's matrix in limited range, and the file says so: a player
// left to guess takes an HD picture for BT.709.
TEST(FfmpegEncoderTest, TheFileSaysHowItsColoursAreCoded) {
  TempFolder dir;
  FrameQueue queue;
  push_frames(queue, 10);
  queue.close();
  ASSERT_TRUE((*make_ffmpeg_encoder()())->run(job_in(dir.path()), queue));
  auto probe = *ffmpeg_on_path();
  probe.program = probe.program.parent_path() / "ffprobe";
  for (const char* a : {"-v", "error", "-select_streams", "v", "-show_entries",
                        "stream=color_space,color_range", "-of", "default=nw=1"}) {
    probe.arg(a);
  }
  probe.arg((dir.path() / "recording.mp4").string());
  const auto shown = process::run_to_end(std::move(probe), std::chrono::seconds(30));
  ASSERT_TRUE(shown && shown->status.code == 0);
  EXPECT_NE(shown->output.find("color_space=smpte170m"), std::string::npos) << shown->output;
  EXPECT_NE(shown->output.find("color_range=tv"), std::string::npos) << shown->output;
}

// Where the finished file shows a moment: the presentation time of the first frame of luma
// above 128, and of the first sound sample above a quarter of full scale.
struct Moments {
  std::optional<double> picture;
  std::optional<double> sound;
};
Moments moments_in(const fs::path& mp4) {
  Moments out;
  auto probe = *ffmpeg_on_path();
  probe.program = probe.program.parent_path() / "ffprobe";
  for (const char* a : {"-v", "error", "-select_streams", "v", "-show_entries",
                        "frame=best_effort_timestamp_time:frame_tags=lavfi.signalstats.YAVG", "-of",
                        "csv=p=0", "-f", "lavfi"}) {
    probe.arg(a);
  }
  probe.arg("movie=" + mp4.string() + ",signalstats");
  const auto frames = process::run_to_end(std::move(probe), std::chrono::seconds(30));
  EXPECT_TRUE(frames && frames->status.code == 0);
  std::istringstream lines(frames ? frames->output : "");
  for (std::string line; std::getline(lines, line);) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    if (std::stod(line.substr(comma + 1)) > 128) {
      out.picture = std::stod(line.substr(0, comma));
      break;
    }
  }
  auto decode = *ffmpeg_on_path();
  for (const char* a : {"-v", "error", "-i"}) decode.arg(a);
  decode.arg(mp4.string());
  for (const char* a : {"-map", "0:a", "-ac", "1", "-f", "s16le", "pipe:1"}) decode.arg(a);
  const auto sound = process::run_to_end(std::move(decode), std::chrono::seconds(30));
  EXPECT_TRUE(sound && sound->status.code == 0);
  const std::string bytes = sound ? sound->output : "";
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    std::int16_t v = 0;
    std::memcpy(&v, bytes.data() + i, 2);
    if (v > 8192 || v < -8192) {
      out.sound = static_cast<double>(i / 2) / 48000;
      break;
    }
  }
  return out;
}

// A picture and the sound of the same moment land at the same time in the finished file: the
// bright frame 30 and the tone that starts one second in.
TEST(FfmpegEncoderTest, PictureAndSoundOfAMomentMeetInTheFile) {
  TempFolder dir;
  FrameQueue queue;
  const platform::FrameLayout layout{64, 32};
  queue.set_capacity(layout.bytes() * 61);
  for (int i = 0; i < 60; ++i) {
    auto frame = std::make_shared<FrameBuffer>(layout.bytes(), std::uint8_t{128});
    std::fill_n(frame->begin(), 64 * 32, static_cast<std::uint8_t>(i == 30 ? 235 : 16));
    ASSERT_TRUE(queue.push(std::move(frame), static_cast<std::uint64_t>(i)));
  }
  queue.close();
  auto pipe = process::make_pipe();
  ASSERT_TRUE(pipe);
  auto job = job_in(dir.path());
  job.audio.push_back({.role = platform::AudioRole::System,
                       .format = {.rate = 48000, .channels = 2},
                       .pipe = std::move(pipe->read),
                       .wav = dir.path() / "system.wav"});
  // Two seconds of 32-bit float stereo: silence, then a tone from sample 48000 on.
  std::thread sound([fd = std::move(pipe->write)] {
    std::vector<float> samples(2 * 96000, 0.0f);
    for (std::size_t i = 48000; i < 96000; ++i) {
      samples[2 * i] = samples[2 * i + 1] = (i / 12) % 2 ? 0.5f : -0.5f;
    }
    (void)process::write_all(fd.get(), samples.data(), samples.size() * sizeof(float));
  });
  const auto done = (*make_ffmpeg_encoder()())->run(std::move(job), queue);
  sound.join();
  ASSERT_TRUE(done) << done.error();
  const auto at = moments_in(dir.path() / "recording.mp4");
  ASSERT_TRUE(at.picture && at.sound);
  EXPECT_NEAR(*at.picture, 1.0, 0.001);
  EXPECT_NEAR(*at.sound, 1.0, 0.001);
}

// The luma of the first pixel of each frame of the finished file, as it plays.
std::vector<int> frame_lumas(const fs::path& mp4) {
  auto decode = *ffmpeg_on_path();
  for (const char* a : {"-v", "error", "-i"}) decode.arg(a);
  decode.arg(mp4.string());
  for (const char* a : {"-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"}) decode.arg(a);
  const auto out = process::run_to_end(std::move(decode), std::chrono::seconds(30));
  EXPECT_TRUE(out && out->status.code == 0);
  std::vector<int> lumas;
  const std::string bytes = out ? out->output : "";
  for (std::size_t at = 0; at + 64 * 32 <= bytes.size(); at += 64 * 32) {
    lumas.push_back(static_cast<std::uint8_t>(bytes[at + 64 * 16 + 32]));
  }
  return lumas;
}

// Frames that come with gaps between their ticks, as from an encoder that could not take every
// one: each lands at its own time and lasts until the next, and the last lasts to the
// recording's last tick, so the video is as long as the recording whatever was left out.
TEST(FfmpegEncoderTest, EachFrameKeepsItsTimeWhateverIsLeftOut) {
  TempFolder dir;
  FrameQueue queue;
  const platform::FrameLayout layout{64, 32};
  const std::vector<std::uint64_t> ticks{0, 1, 2, 3, 10, 11, 30, 59};
  constexpr std::uint64_t kTicks = 75;
  queue.set_capacity(layout.bytes() * (ticks.size() + 1));
  const auto luma_of = [](std::size_t i) { return static_cast<std::uint8_t>(30 + 25 * i); };
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    auto frame = std::make_shared<FrameBuffer>(layout.bytes(), std::uint8_t{128});
    std::fill_n(frame->begin(), layout.luma_bytes(), luma_of(i));
    ASSERT_TRUE(queue.push(std::move(frame), ticks[i]));
  }
  queue.close(kTicks);
  ASSERT_TRUE((*make_ffmpeg_encoder()())->run(job_in(dir.path()), queue));
  const auto lumas = frame_lumas(dir.path() / "recording.mp4");
  ASSERT_EQ(lumas.size(), kTicks);
  std::size_t shown = 0;
  for (std::uint64_t slot = 0; slot < kTicks; ++slot) {
    while (shown + 1 < ticks.size() && ticks[shown + 1] <= slot) ++shown;
    // Full range after decoding: 16..235 spread over 0..255.
    const int expected = (luma_of(shown) - 16) * 255 / 219;
    EXPECT_NEAR(lumas[slot], expected, 4) << "slot " << slot;
  }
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
