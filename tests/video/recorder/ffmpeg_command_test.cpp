/*
 * Pins the FFmpeg command line of a recording, argument by argument. `recording_arguments` gets
 * different sound sources, codecs, core counts and an optional plain file, and its result is
 * compared with lists joined from shared pieces or with slices around one option. FFmpeg applies
 * options to the input or output named after them, so order is checked as well as content. No
 * process is started, and paths and pipe names are only text.
 */
#include "video/recorder/ffmpeg_command.h"

#include <gtest/gtest.h>

namespace lumaquill::video::recorder {
namespace {

using Args = std::vector<std::string>;

// The queue size and format stand before `-i` because they describe that input. It is input 0,
// which `0:v` refers to, so sound inputs count from 1.
const Args kHead = {
    "-hide_banner",       "-nostdin", "-loglevel", "level+info", "-nostats", "-progress", "pipe:1",
    "-thread_queue_size", "4",        "-f",        "matroska",   "-i",       "pipe:3"};
// `-g` is two seconds of frames: 60 at this rate of 30, and 120 in the codec test at 60.
const Args kVideoOut = {"-map",         "0:v",     "-vf",         "fps=30",
                        "-c:v",         "libx264", "-preset",     "ultrafast",
                        "-pix_fmt",     "yuv420p", "-colorspace", "smpte170m",
                        "-color_range", "tv",      "-g",          "60"};
// The `file:` prefix keeps FFmpeg from taking a path with a colon in it for a protocol.
const Args kMp4 = {
    "-avoid_negative_ts", "disabled", "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
    "-flush_packets",     "1",        "-y",        "file:/rec/recording_1.mp4"};

Args join(std::initializer_list<Args> parts) {
  Args out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Raw samples carry no header, so the rate and channel count have to be given before `-i`.
Args audio_in(const std::string& rate, const std::string& channels, const std::string& pipe) {
  return {"-thread_queue_size", "4096", "-f", "f32le", "-ar", rate, "-ac", channels, "-i", pipe};
}

// Each WAV is an output of its own and is stereo whatever its input has: the mono microphone gets
// `-ac 2` as well.
Args wav_out(const std::string& label, const std::string& path) {
  return {"-map",           label, "-c:a", "pcm_s16le",   "-ac", "2",
          "-flush_packets", "1",   "-y",   "file:" + path};
}

const AudioInputArgs kSystem{48000, 2, "pipe:4", "/rec/audio_system_1.wav"};

TEST(FfmpegCommandTest, TheFourSourceSets) {
  const Args aac = {"-c:a", "aac", "-ac", "2"};
  // Both inputs are made stereo before mixing, and `duration=longest` keeps the mix going until
  // the longer one ends. The label `[aout]` must be the one that `-map` names.
  const std::string mix =
      "[1:a]aformat=channel_layouts=stereo[sys];[2:a]aformat=channel_layouts=stereo[mic];"
      "[sys][mic]amix=inputs=2:duration=longest[aout]";
  struct Case {
    const char* name;
    std::optional<AudioInputArgs> system, mic;
    Args expected;
  };
  // Input numbers follow position, not role: the microphone is `1:a` when alone and `2:a` beside
  // the system sound.
  const Case cases[] = {
      {"none", std::nullopt, std::nullopt, join({kHead, kVideoOut, kMp4})},
      {"system", kSystem, std::nullopt,
       join({kHead,
             audio_in("48000", "2", "pipe:4"),
             kVideoOut,
             {"-map", "1:a"},
             aac,
             kMp4,
             wav_out("1:a", "/rec/audio_system_1.wav")})},
      {"mic", std::nullopt, AudioInputArgs{44100, 1, "pipe:4", "/rec/audio_mic_1.wav"},
       join({kHead,
             audio_in("44100", "1", "pipe:4"),
             kVideoOut,
             {"-map", "1:a"},
             aac,
             kMp4,
             wav_out("1:a", "/rec/audio_mic_1.wav")})},
      {"both", kSystem, AudioInputArgs{44100, 1, "pipe:5", "/rec/audio_mic_1.wav"},
       join({kHead,
             audio_in("48000", "2", "pipe:4"),
             audio_in("44100", "1", "pipe:5"),
             kVideoOut,
             {"-filter_complex", mix, "-map", "[aout]"},
             aac,
             kMp4,
             wav_out("1:a", "/rec/audio_system_1.wav"),
             wav_out("2:a", "/rec/audio_mic_1.wav")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RecordingArgs args{.fps = 30,
                             .video_input = "pipe:3",
                             .system = c.system,
                             .mic = c.mic,
                             .mp4 = "/rec/recording_1.mp4"};
    // The whole list is compared, so an argument added anywhere fails all four rows.
    EXPECT_EQ(recording_arguments(args), c.expected);
  }
}

TEST(FfmpegCommandTest, CodecsAndPresets) {
  struct Case {
    std::optional<std::string> codec;
    const char* c_v;
    const char* preset;
  };
  // The preset goes by a part of the codec's name. One without nvenc, amf or qsv in it, such as
  // libx265, gets the same preset as libx264.
  const Case cases[] = {
      {std::nullopt, "libx264", "ultrafast"},     {"libx264", "libx264", "ultrafast"},
      {"h264_nvenc", "h264_nvenc", "p1"},         {"h264_amf", "h264_amf", "speed"},
      {"h264_qsv", "h264_qsv", "veryfast"},       {"libx265", "libx265", "ultrafast"},
      {"hevc_nvenc_qsv", "hevc_nvenc_qsv", "p1"},  // nvenc is looked for first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c_v);
    const auto args = recording_arguments(
        {.fps = 60, .video_input = "pipe:3", .codec = c.codec, .mp4 = "/r.mp4"});
    const auto at = std::find(args.begin(), args.end(), "-c:v");
    ASSERT_NE(at, args.end());
    // Twelve arguments are the six pairs from `-c:v` to `-g`, so nothing may slip in between them.
    EXPECT_EQ(Args(at, at + 12),
              (Args{"-c:v", c.c_v, "-preset", c.preset, "-pix_fmt", "yuv420p", "-colorspace",
                    "smpte170m", "-color_range", "tv", "-g", "120"}));
    EXPECT_EQ(encoder_preset(c.c_v), c.preset);
    // The rate is the recording's own.
    EXPECT_EQ(*(std::find(args.begin(), args.end(), "-vf") + 1), "fps=60");
  }
}

// libx264 gets a thread a core, at most four (each thread costs pictures of memory); other
// encoders and an unknown core count keep their own.
TEST(FfmpegCommandTest, X264ThreadsFollowTheCores) {
  struct Case {
    std::optional<std::string> codec;
    std::uint32_t cores;
    std::optional<std::string> threads;
  };
  const Case cases[] = {
      {std::nullopt, 8, "4"},
      {"libx264", 2, "2"},
      {"libx264", 64, "4"},
      {"libx264", 1, "1"},
      {std::nullopt, 0, std::nullopt},
      {"h264_nvenc", 8, std::nullopt},
      {"libx265", 8, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec.value_or("default") + " on " + std::to_string(c.cores));
    const auto args = recording_arguments(
        {.fps = 30, .video_input = "pipe:3", .codec = c.codec, .cores = c.cores, .mp4 = "/r.mp4"});
    const auto at = std::find(args.begin(), args.end(), "-threads");
    // Settles whether the option is there before `at + 1` is read, which would be past the end if
    // it were missing.
    ASSERT_EQ(at != args.end(), c.threads.has_value());
    if (!c.threads) continue;
    EXPECT_EQ(*(at + 1), *c.threads);
    // An output option of the video, after its encoder and before the MP4.
    EXPECT_LT(std::find(args.begin(), args.end(), "-c:v"), at);
    EXPECT_LT(at, std::find(args.begin(), args.end(), "-movflags"));
  }
}

// With a plain file, FFmpeg's tee writes the fragmented MP4 as before and the plain one from the
// same packets; the WAVs stay outputs of their own. A name with the tee's own characters stays
// one output.
TEST(FfmpegCommandTest, ThePlainFileIsWrittenBesideTheFragmentedOne) {
  struct Case {
    const char* name;
    std::optional<AudioInputArgs> system;
    std::filesystem::path folder;
    // The last arguments before any WAV output. The rows compare only these, since the other tests
    // cover what comes earlier.
    Args tail;
  };
  // The same settings as in `kMp4`, written the way the tee takes them: in brackets before the
  // target, joined by colons.
  const std::string fragmented =
      "[f=mp4:avoid_negative_ts=disabled:movflags=+frag_keyframe+empty_moov+default_base_moof:"
      "flush_packets=1]";
  // `onfail=ignore` lets the fragmented file go on when the plain one cannot be written.
  const std::string plain = "[f=mp4:avoid_negative_ts=disabled:onfail=ignore]";
  // The tee splits its targets at `|`, so special characters in a name get a backslash: `a|b`
  // becomes `a\|b`. The colon after `file` is escaped too. The encoders do not learn through the
  // tee that MP4 wants global headers, hence the explicit flags.
  const Case cases[] = {
      {"silent",
       std::nullopt,
       "/rec",
       {"-flags:v", "+global_header", "-f", "tee", "-y",
        fragmented + "file\\:/rec/r.mp4|" + plain + "file\\:/rec/r.mp4.plain.part"}},
      {"with sound",
       kSystem,
       "/rec",
       {"-c:a", "aac", "-ac", "2", "-flags:v", "+global_header", "-flags:a", "+global_header", "-f",
        "tee", "-y", fragmented + "file\\:/rec/r.mp4|" + plain + "file\\:/rec/r.mp4.plain.part"}},
      {"odd name",
       std::nullopt,
       "/a|b [c]:d 'e' \\f",
       {"-flags:v", "+global_header", "-f", "tee", "-y",
        fragmented + "file\\:/a\\|b\\ \\[c\\]\\:d\\ \\'e\\'\\ \\\\f/r.mp4|" + plain +
            "file\\:/a\\|b\\ \\[c\\]\\:d\\ \\'e\\'\\ \\\\f/r.mp4.plain.part"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto args = recording_arguments({.fps = 30,
                                           .video_input = "pipe:3",
                                           .system = c.system,
                                           .mp4 = c.folder / "r.mp4",
                                           .plain = c.folder / "r.mp4.plain.part"});
    const auto wav = std::find(args.begin(), args.end(), "pcm_s16le");
    // The codec name is the fourth argument of the WAV output, so three steps back is where that
    // output starts and the tee's ends.
    const auto end = wav == args.end() ? args.end() : wav - 3;  // "-map" "1:a" "-c:a"
    // A list shorter than the tail would put the start of the slice below before `begin()`.
    ASSERT_GE(end - args.begin(), static_cast<std::ptrdiff_t>(c.tail.size()));
    EXPECT_EQ(Args(end - static_cast<std::ptrdiff_t>(c.tail.size()), end), c.tail);
    if (c.system) {
      EXPECT_EQ(Args(end, end + 3), (Args{"-map", "1:a", "-c:a"}));
    }
  }
}

}  // namespace
}  // namespace lumaquill::video::recorder
