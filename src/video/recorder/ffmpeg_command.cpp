#include "video/recorder/ffmpeg_command.h"

#include <algorithm>

#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::video::recorder {
namespace {

std::string audio_label(int index) { return std::to_string(index) + ":a"; }

constexpr const char* kFragmented = "+frag_keyframe+empty_moov+default_base_moof";

}  // namespace

std::string encoder_preset(const std::string& codec) {
  if (codec.find("nvenc") != std::string::npos) return "p1";
  if (codec.find("amf") != std::string::npos) return "speed";
  if (codec.find("qsv") != std::string::npos) return "veryfast";
  return "ultrafast";
}

std::uint32_t x264_threads(std::uint32_t cores) { return std::clamp<std::uint32_t>(cores, 1, 4); }

std::vector<std::string> recording_arguments(const RecordingArgs& a) {
  const std::string codec = a.codec.value_or("libx264");
  const std::string fps = std::to_string(a.fps);
  std::vector<std::string> out = {
      "-hide_banner", "-nostdin", "-loglevel",          "level+info", "-nostats",
      "-progress",    "pipe:1",   "-thread_queue_size", "4",          "-f",
      "matroska",     "-i",       a.video_input};
  int next_index = 1;
  int system_index = 0, mic_index = 0;
  for (const auto* source : {&a.system, &a.mic}) {
    if (!*source) continue;
    const auto& s = **source;
    // A deep input queue: while FFmpeg is busy with the video, the sound waits in FFmpeg rather
    // than holding up its writer, whose silence check must keep running.
    out.insert(out.end(),
               {"-thread_queue_size", "4096", "-f", "f32le", "-ar", std::to_string(s.rate), "-ac",
                std::to_string(s.channels), "-i", s.input});
    (source == &a.system ? system_index : mic_index) = next_index++;
  }
  // Each frame comes with its time; the fps filter fills every slot without a frame of its own
  // with the frame before it, and lasts the last frame to the end of its slot. The frames are
  // converted with BT.601's matrix in limited range, which the file says: untagged, players take
  // a picture of 720 lines or more for BT.709 and draw its greens and reds darker.
  out.insert(out.end(), {"-map", "0:v", "-vf", "fps=" + fps, "-c:v", codec, "-preset",
                         encoder_preset(codec), "-pix_fmt", "yuv420p", "-colorspace", "smpte170m",
                         "-color_range", "tv", "-g", std::to_string(a.fps * 2)});
  if (codec == "libx264" && a.cores > 0) {
    out.insert(out.end(), {"-threads", std::to_string(x264_threads(a.cores))});
  }
  if (a.system && a.mic) {
    out.insert(out.end(),
               {"-filter_complex",
                "[" + audio_label(system_index) + "]aformat=channel_layouts=stereo[sys];[" +
                    audio_label(mic_index) +
                    "]aformat=channel_layouts=stereo[mic];[sys][mic]amix=inputs=2:duration="
                    "longest[aout]",
                "-map", "[aout]"});
  } else if (a.system || a.mic) {
    out.insert(out.end(), {"-map", audio_label(a.system ? system_index : mic_index)});
  }
  if (a.system || a.mic) out.insert(out.end(), {"-c:a", "aac", "-ac", "2"});
  // The picture keeps its own times: by default FFmpeg moves every stream of the MP4 later by
  // the AAC encoder's priming (1024 samples, 21 ms at 48 kHz), which the plain copy's edit list
  // takes off the sound alone, so the picture came a priming late against its sound.
  if (a.plain.empty()) {
    out.insert(out.end(), {"-avoid_negative_ts", "disabled", "-movflags", kFragmented,
                           "-flush_packets", "1", "-y", platform::ffmpeg_file_argument(a.mp4)});
  } else {
    // The tee's outputs take the streams' headers from the encoders, as an MP4 alone asks of
    // them; the plain file's index edits the priming out of its sound itself.
    out.insert(out.end(), {"-flags:v", "+global_header"});
    if (a.system || a.mic) out.insert(out.end(), {"-flags:a", "+global_header"});
    out.insert(
        out.end(),
        {"-f", "tee", "-y",
         platform::ffmpeg_tee_output(std::string("f=mp4:avoid_negative_ts=disabled:movflags=") +
                                         kFragmented + ":flush_packets=1",
                                     platform::ffmpeg_file_argument(a.mp4)) +
             "|" +
             platform::ffmpeg_tee_output("f=mp4:avoid_negative_ts=disabled:onfail=ignore",
                                         platform::ffmpeg_file_argument(a.plain))});
  }
  for (const auto* source : {&a.system, &a.mic}) {
    if (!*source) continue;
    out.insert(out.end(), {"-map", audio_label(source == &a.system ? system_index : mic_index),
                           "-c:a", "pcm_s16le", "-ac", "2", "-flush_packets", "1", "-y",
                           platform::ffmpeg_file_argument((*source)->wav)});
  }
  return out;
}

}  // namespace lumaquill::video::recorder
