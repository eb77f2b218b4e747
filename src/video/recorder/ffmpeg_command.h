#pragma once

// The FFmpeg command line of a screen recording: raw frames and float samples in through
// inherited pipes, the MP4 and one WAV per started audio source out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumaquill::video::recorder {

struct AudioInputArgs {
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  std::string input;  // "pipe:4"
  std::filesystem::path wav;
};

struct RecordingArgs {
  std::uint64_t fps;
  // "pipe:3": the frames with their times and sizes, as `timed_frames.h` writes them.
  std::string video_input;
  std::optional<std::string> codec;
  // The CPUs the recording may run on (base/usable_cpus.h), for libx264's threads; none when
  // unknown.
  std::uint32_t cores = 0;
  std::optional<AudioInputArgs> system;
  std::optional<AudioInputArgs> mic;
  std::filesystem::path mp4;
  // Where the plain MP4 is written beside the fragmented one, from the same packets; none for
  // the fragmented file alone.
  std::filesystem::path plain;
};

// The encoder's speed setting: "p1" for NVENC, "speed" for AMF, "veryfast" for QSV, else
// "ultrafast".
std::string encoder_preset(const std::string& codec);

// libx264's threads: one a core, at most four. Each frame thread holds pictures of its own
// (FFmpeg alone encoding from raw frames: 184 MB at 1080p and 482 MB at 4K with eight threads,
// 132 MB and 313 MB with four), and at the ultrafast preset four encode as fast as eight or
// faster (1080p 100 fps, 4K 35 fps on the shared machine); its own choice is 1.5 a core.
std::uint32_t x264_threads(std::uint32_t cores);

// The whole argument list after the program name. The video comes as yuv420p frames, each with
// its time, and leaves at a constant rate, a slot without a frame of its own showing the frame
// before it; FFmpeg's reading thread (it has one when there is sound too) queues no more
// than four of them, since ours already waits in the recorder's own bounded queue. Progress goes to
// standard output as key=value lines, log lines to standard error tagged with their level. The
// MP4 is fragmented and flushed at each packet, so a recording cut short stays playable up to
// its last key frame (one every two seconds). With `plain`, FFmpeg's tee writes the same
// packets into a plain MP4 too, its index written as FFmpeg ends: a finished recording needs no
// copy at its stop (a whole FFmpeg run, seconds at 4K or on a busy machine). A failure of the
// plain file alone leaves the recording going.
std::vector<std::string> recording_arguments(const RecordingArgs& args);

}  // namespace lumaquill::video::recorder
