// Raw 1920x1080 frames into FFmpeg through our pipe writer, beside FFmpeg reading the same
// frames from a file, in the same run: frames per second and CPU seconds per second of video,
// first with FFmpeg discarding the frames (-f null: the pipe alone), then encoding them as a
// recording does (libx264 ultrafast into a fragmented MP4).
//
//   ./build/bench/lumaquill_ffmpeg_pipe_bench [frames=300] [runs=3]

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process/child_process.h"
#include "video/recorder/ffmpeg_encoder.h"
#include "video/recorder/frame_blit.h"
#include "video/recorder/frame_queue.h"
#include "video/recorder/video_pipe_writer.h"

namespace {

using namespace lumaquill;
namespace process = platform::process;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Draws eight pictures once, then sends them in rotation to FFmpeg along three routes: a pipe, a
// raw file read by FFmpeg itself, and the recorder's encoder behind a frame queue. Each route runs
// inside measure, which returns wall and CPU time, and a Row turns these into figures that do not
// depend on the number of frames. The routes take turns in every run and their medians are
// compared at the end. Size, rate and pixel format are shared by the drawing code and FFmpeg's
// arguments, because raw frames carry no description of themselves.
constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kFps = 30;
// Widened to size_t before multiplying: 1920 x 1080 x 4 is 8,294,400 bytes.
constexpr std::size_t kBgraBytes = std::size_t{kWidth} * kHeight * 4;
const std::size_t kFrameBytes = platform::FrameLayout{kWidth, kHeight}.bytes();

// A bar moving over a gradient, in a handful of distinct pictures: what the synthetic source
// shows, and something an encoder cannot skip; drawn in BGRA and converted as a recording's frames
// are.
std::vector<platform::SharedFrame> pictures() {
  std::vector<platform::SharedFrame> out;
  // One scratch picture, redrawn in full for each frame; the converted result goes into a buffer
  // of its own.
  std::vector<std::uint8_t> bgra(kBgraBytes);
  for (int p = 0; p < 8; ++p) {
    auto frame = std::make_shared<platform::FrameBuffer>();
    for (std::uint32_t y = 0; y < kHeight; ++y) {
      auto* row = bgra.data() + std::size_t{y} * kWidth * 4;
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        // The bar is 160 pixels wide and moves 97 to the left per picture, wrapping at the edge:
        // for p = 1 it covers x from 0 to 62 and from 1823 to 1919.
        const bool bar = (x + p * 97) % kWidth < 160;
        row[x * 4 + 0] = bar ? 255 : static_cast<std::uint8_t>(x * 255 / kWidth);
        row[x * 4 + 1] = bar ? 255 : static_cast<std::uint8_t>(y * 255 / kHeight);
        // The cast keeps the low 8 bits, so the pattern wraps and shifts by 31 per picture. The
        // bar does not cover this channel, so it keeps fine detail.
        row[x * 4 + 2] = static_cast<std::uint8_t>((x ^ y) + p * 31);
        row[x * 4 + 3] = 255;
      }
    }
    // The cut is the whole picture and the output has the same size, so nothing is cropped away.
    video::recorder::blit_frame({bgra, std::size_t{kWidth} * 4, kWidth, kHeight},
                                {{0, 0, kWidth, kHeight}, false}, kWidth, kHeight, *frame);
    out.push_back(std::move(frame));
  }
  return out;
}

// User plus system time. For RUSAGE_CHILDREN the kernel counts only children that have ended and
// been waited for, so a measured body has to see FFmpeg to its end before it returns.
double cpu_seconds(int who) {
  rusage r{};
  getrusage(who, &r);
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

struct Figures {
  double seconds = 0;
  double cpu = 0;  // ours and FFmpeg's
};

// CPU time is read outside the two clock readings, so getrusage does not add to the wall time.
// Subtracting the starting value removes what earlier measurements used, since the process totals
// only grow.
template <class F>
Figures measure(F&& body) {
  const double cpu0 = cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN);
  const auto t0 = Clock::now();
  body();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return {seconds, cpu_seconds(RUSAGE_SELF) + cpu_seconds(RUSAGE_CHILDREN) - cpu0};
}

process::Command ffmpeg(const fs::path& program, std::vector<std::string> args) {
  process::Command c;
  c.program = program;
  for (auto& a : args) c.arg(std::move(a));
  return c;
}

// Format, size and rate must stand before -i, where FFmpeg applies them to the input. A wrong size
// would not be noticed as such: the bytes would just be split into frames at the wrong places.
std::vector<std::string> raw_input(const std::string& input) {
  return {"-hide_banner", "-nostdin",
          "-loglevel",    "error",
          "-f",           "rawvideo",
          "-pix_fmt",     "yuv420p",
          "-s",           std::to_string(kWidth) + "x" + std::to_string(kHeight),
          "-r",           std::to_string(kFps),
          "-i",           input};
}

// Shared by the pipe and file routes, so they differ only in how frames arrive. The key frame
// interval is 30 x 2 = 60 frames, two seconds of video, and each key frame starts a new fragment.
std::vector<std::string> x264_output(const fs::path& mp4) {
  return {"-c:v",
          "libx264",
          "-preset",
          "ultrafast",
          "-pix_fmt",
          "yuv420p",
          "-g",
          std::to_string(kFps * 2),
          "-movflags",
          "+frag_keyframe+empty_moov+default_base_moof",
          "-flush_packets",
          "1",
          "-y",
          "file:" + mp4.string()};
}

// Tells two failures apart: with no result it prints the error of the run itself, with a non-zero
// exit code it prints what FFmpeg wrote.
void run_to_end_or_die(process::Command c) {
  auto done = process::run_to_end(std::move(c));
  if (!done || done->status.code != 0) {
    std::fprintf(stderr, "ffmpeg failed: %s\n",
                 done ? done->error_output.c_str() : done.error().c_str());
    std::exit(1);
  }
}

// Our side: frames written whole into a pipe FFmpeg reads as input 0.
void through_pipe(const fs::path& program, const std::vector<platform::SharedFrame>& pics,
                  int frames, std::vector<std::string> output) {
  auto pipe = *process::make_pipe(video::recorder::kVideoPipeBytes);
  // The 3 must match the descriptor number given to pass below, which is where FFmpeg finds the
  // read end.
  auto args = raw_input("pipe:3");
  args.insert(args.end(), output.begin(), output.end());
  auto command = ffmpeg(program, args);
  command.pass(3, std::move(pipe.read));
  auto spawned = process::spawn(std::move(command));
  if (!spawned) std::exit(1);
  // The writer gets the bare descriptor while pipe.write keeps owning it, so the pipe must stay
  // open until the last frame is written.
  video::recorder::VideoPipeWriter writer(pipe.write.get());
  for (int i = 0; i < frames; ++i) {
    // Pictures repeat in order: with eight of them, frame 8 shows picture 0 again.
    if (!writer.write(pics[static_cast<std::size_t>(i) % pics.size()])) std::exit(1);
  }
  // Closing the write end is how FFmpeg learns that the input is over. Without it FFmpeg would
  // keep waiting for frames and the loop below would not finish.
  pipe.write.reset();
  // Reads events until none is left, so the measurement covers FFmpeg's remaining work after the
  // last frame and not just the writing.
  while (spawned->events->next()) {
  }
}

// The recorder's own encoder, fed from the frame queue as a recording feeds it.
void through_encoder(const std::vector<platform::SharedFrame>& pics, int frames,
                     const fs::path& folder, const fs::path& program) {
  video::recorder::FrameQueue queue;
  // The frames are all queued before the encoder starts to take any, so the queue needs room for
  // the whole run; one frame more is added as slack.
  queue.set_capacity(kFrameBytes * static_cast<std::size_t>(frames + 1));
  for (int i = 0; i < frames; ++i) {
    // The loop index serves as the tick, so the frames follow each other without gaps. The
    // pictures are shared, not drawn again.
    queue.push(pics[static_cast<std::size_t>(i) % pics.size()], static_cast<std::uint64_t>(i));
  }
  // Closed before the encoder runs, so it can take what is queued and then meet the end instead of
  // waiting for more.
  queue.close();
  platform::EncoderJob job;
  job.width = kWidth;
  job.height = kHeight;
  job.settings = {.fps = kFps};
  job.folder = folder;
  job.video_path = folder / "encoder.mp4";
  // Captures the path by value, so the lookup does not depend on this function's parameter once
  // the job has been moved away.
  job.ffmpeg = [program] {
    process::Command c;
    c.program = program;
    return Result<process::Command>(std::move(c));
  };
  // Two calls: the first returns a factory, the second makes the encoder.
  auto encoder = *video::recorder::make_ffmpeg_encoder()();
  if (!encoder->run(std::move(job), queue)) std::exit(1);
}

// Sorts a copy, so one Row can be asked several times. Needs at least one run; an even count gives
// the upper of the two middle values.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Row {
  std::vector<double> fps, cpu_per_video_second;
  // Example: 300 frames in 2.5 s with 5 s of CPU give 120 fps, and as 300 frames are 10 s of video
  // at 30 fps, 0.50 CPU seconds per video second.
  void add(const Figures& f, int frames) {
    fps.push_back(frames / f.seconds);
    cpu_per_video_second.push_back(f.cpu / (static_cast<double>(frames) / kFps));
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 300;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const auto program = process::find_on_path("ffmpeg");
  if (!program) {
    std::fprintf(stderr, "ffmpeg is not on PATH\n");
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / "lq-ffmpeg-pipe-bench";
  fs::create_directories(folder);
  // Drawn once, ahead of the measurements, so drawing and colour conversion are in none of the
  // figures.
  const auto pics = pictures();
  // The anchor's input: the same frames in a file (page cache, so the disk is not measured).
  const fs::path raw = folder / "frames.yuv";
  {
    // The stream lives only in this block; its destructor flushes and closes the file before
    // FFmpeg opens it. Frames follow the same rotation as on the pipe, so both routes carry
    // identical input.
    std::ofstream out(raw, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < frames; ++i) {
      const auto& f = pics[static_cast<std::size_t>(i) % pics.size()];
      out.write(reinterpret_cast<const char*>(f->data()), static_cast<std::streamsize>(f->size()));
    }
  }
  Row pipe_null, file_null, pipe_x264, encoder_x264, file_x264;
  // Each run goes through the five cases in turn, so changes in load or temperature spread over
  // all of them.
  for (int r = 0; r < runs; ++r) {
    pipe_null.add(measure([&] {
                    // The null format throws the frames away, and the dash only fills the place of
                    // an output name.
                    through_pipe(*program, pics, frames, {"-f", "null", "-"});
                  }),
                  frames);
    file_null.add(measure([&] {
                    auto args = raw_input(raw.string());
                    args.insert(args.end(), {"-f", "null", "-"});
                    run_to_end_or_die(ffmpeg(*program, args));
                  }),
                  frames);
    pipe_x264.add(
        measure([&] { through_pipe(*program, pics, frames, x264_output(folder / "pipe.mp4")); }),
        frames);
    encoder_x264.add(measure([&] { through_encoder(pics, frames, folder, *program); }), frames);
    // The anchor for both libx264 cases: same arguments as the pipe route except for the input,
    // and a separate output file.
    file_x264.add(measure([&] {
                    auto args = raw_input(raw.string());
                    auto out = x264_output(folder / "file.mp4");
                    args.insert(args.end(), out.begin(), out.end());
                    run_to_end_or_die(ffmpeg(*program, args));
                  }),
                  frames);
  }
  std::printf("%d frames of %ux%u BGRA, median of %d runs\n", frames, kWidth, kHeight, runs);
  std::printf("%-34s %10s %14s\n", "", "fps", "CPU s / video s");
  const auto line = [](const char* name, const Row& row) {
    std::printf("%-34s %10.1f %14.2f\n", name, median(row.fps), median(row.cpu_per_video_second));
  };
  line("pipe writer -> ffmpeg -f null", pipe_null);
  line("ffmpeg reading the file -f null", file_null);
  line("pipe writer -> ffmpeg libx264", pipe_x264);
  line("recorder encoder (libx264)", encoder_x264);
  line("ffmpeg reading the file (libx264)", file_x264);
  // These ratios compare frames per second, so higher is better: 95 fps through the pipe against
  // 100 from the file prints 0.95.
  std::printf("ratio -f null (pipe / file):   %.2f\n",
              median(pipe_null.fps) / median(file_null.fps));
  std::printf("ratio libx264 (pipe / file):    %.2f\n",
              median(pipe_x264.fps) / median(file_x264.fps));
  std::printf("ratio libx264 (encoder / file): %.2f\n",
              median(encoder_x264.fps) / median(file_x264.fps));
  // Removes the raw frames and the encoded files together, once nothing reads them any more.
  fs::remove_all(folder);
  return 0;
}
