/*
 * Runs the audio mix, voice-over flatten and export video commands through call_command, mostly
 * with the real FFmpeg, and judges the files they leave by ffprobe, by their bytes and by the
 * tones in the decoded sound. The source media are generated once and shared, while each test has
 * a work folder and a command context of its own. A rendered video has to be created through the
 * context that later mixes it, or the mix would keep it as the user's. One test puts a logging
 * script in FFmpeg's place to check the command lines.
 */
#include "commands/export/audio_mix_commands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/ffmpeg_of.h"
#include "editor/editor_test_support.h"
#include "export/edited_audio.h"
#include "temp_folder.h"

namespace lumaquill::commands::exporting {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::EditorTestContext;
using testing::run_tool;
using testing::TempFolder;

const std::string kFfmpeg = "/usr/bin/ffmpeg";

void make(std::vector<std::string> args) {
  args.insert(args.begin(), {kFfmpeg, "-hide_banner", "-loglevel", "error", "-y"});
  run_tool(std::move(args));
}

// A 9 s silent picture in both containers, two recorded tracks with tones of their own (the
// microphone's starts 0.25 s late, as a lagging microphone would), 30 s of music and a take.
struct MixMedia {
  // Has to stay the first member: members are initialised in the order they are declared, and the
  // paths below are built from folder.path().
  TempFolder folder{"lq-mix-media"};
  fs::path mp4 = folder.path() / "picture.mp4";
  fs::path webm = folder.path() / "picture.webm";
  fs::path system = folder.path() / "system.wav";
  fs::path mic = folder.path() / "mic.wav";
  fs::path music = folder.path() / "music.mp3";
  fs::path take = folder.path() / "take.wav";

  MixMedia() {
    const std::string picture = "testsrc2=size=320x240:rate=30:duration=9";
    make({"-f", "lavfi", "-i", picture, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
          "yuv420p", mp4.string()});
    make({"-f", "lavfi", "-i", picture, "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used",
          "8", "-b:v", "200k", webm.string()});
    make({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=10", "-ac", "2",
          system.string()});
    // The commas inside the expression are escaped because a bare comma would end the filter. The
    // tone is 1000 Hz at half of full scale, with silence before 0.25 s.
    make({"-f", "lavfi", "-i",
          "aevalsrc=exprs=if(gte(t\\,0.25)\\,0.5*sin(2*PI*1000*t)\\,0):s=48000:d=10",
          mic.string()});
    make({"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=44100:duration=30", "-ac", "2",
          "-c:a", "libmp3lame", music.string()});
    make({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=48000:duration=5", take.string()});
  }
};

// A function-local static is built on the first call and then reused, so the slow encoding happens
// once per test process.
const MixMedia& media() {
  static const MixMedia made;
  return made;
}

// With -count_packets ffprobe reads the streams through and fills in nb_read_packets, the number
// of packets really in the file. It writes that count, the sample rate and the durations as JSON
// strings, hence the std::to_string and std::stod around them.
json probe(const fs::path& path) {
  return json::parse(run_tool({"/usr/bin/ffprobe", "-v", "error", "-count_packets", "-show_streams",
                               "-show_format", "-of", "json", path.string()}));
}

std::vector<json> streams_of(const json& probed, const std::string& type) {
  std::vector<json> found;
  for (const auto& stream : probed["streams"]) {
    if (stream["codec_type"] == type) found.push_back(stream);
  }
  return found;
}

double duration_of(const json& probed) {
  return std::stod(probed["format"]["duration"].get<std::string>());
}

// The first audio stream decoded to 48 kHz mono samples.
std::vector<float> decode(const fs::path& path) {
  const std::string bytes = run_tool({kFfmpeg, "-v", "error", "-i", path.string(), "-map", "0:a:0",
                                      "-ac", "1", "-ar", "48000", "-f", "f32le", "-"});
  // Integer division drops an incomplete sample at the end, so the copy below takes whole samples
  // and stays inside both buffers.
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

// Amplitude of `frequency` between two times (Goertzel): half a tone's peak when present, so
// 0.0625 for lavfi's sine at its 1/8.
double tone(const std::vector<float>& samples, double frequency, double from, double to) {
  const auto first = static_cast<std::size_t>(from * 48000);
  const auto last = std::min(samples.size(), static_cast<std::size_t>(to * 48000));
  // A window that starts past the end of the sound measures 0, and the unsigned last - first below
  // can neither wrap nor be zero. An upper bound on a tone therefore also passes for missing
  // sound, so it needs a lower bound on another tone in the same window beside it.
  if (last <= first) return 0;
  const double w = 2 * std::numbers::pi * frequency / 48000;
  double s1 = 0, s2 = 0;
  for (std::size_t i = first; i < last; ++i) {
    // Each sample feeds a two-step recurrence tuned to w, the angle the tone advances per sample.
    // Only s1 and s2 are kept, so one frequency is measured without a full transform.
    const double s = samples[i] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // The squared strength at w follows from the last two states whatever the tone's phase, so a
  // track may start anywhere in its cycle. Dividing by the window's length makes short and long
  // windows comparable.
  const double power = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  return std::sqrt(power) / static_cast<double>(last - first);
}

// Takes the highest absolute sample of any frequency, as a check for silence needs; tone() would
// miss clicks and noise.
double loudest(const std::vector<float>& samples, double from, double to) {
  float peak = 0;
  for (auto i = static_cast<std::size_t>(from * 48000);
       i < std::min(samples.size(), static_cast<std::size_t>(to * 48000)); ++i) {
    peak = std::max(peak, std::abs(samples[i]));
  }
  return peak;
}

// A file that cannot be opened reads as an empty string, so equal contents alone do not prove that
// a file exists.
std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Public: the case tables build their arguments through it.
class AudioMixCommandsTest : public ::testing::Test {
 public:
  const MixMedia& input = media();  // made before the work folder
  TempFolder work{"lq-mix"};
  EditorTestContext context;

  // The rendered video made as an export makes it, through create_export_video and then written
  // into (in the context of the mix to come), so that the mix removes it once it is done.
  std::string rendered(const fs::path& from, const std::string& name,
                       CommandContext* in = nullptr) {
    const fs::path path = work.path() / name;
    const testing::Reply made = call_command(audio_mix_commands(), in ? *in : context,
                                             "create_export_video", {{"path", path.string()}});
    EXPECT_TRUE(made.ok) << made.value;
    // Opening with trunc writes into the very file the command created. Renaming another file over
    // the path would leave a different file there, which no longer counts as made for an export.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents(from);
    return path.string();
  }
  testing::Reply mix(json args) {
    return call_command(audio_mix_commands(), context, "mix_audio_tracks_for_export",
                        std::move(args));
  }
  // Both track paths are filled in but both switches are off, so a test turns on just the tracks
  // it is about.
  json base(const std::string& video, const std::string& output) {
    return {{"videoPath", video},
            {"audioSystemPath", input.system.string()},
            {"audioMicPath", input.mic.string()},
            {"includeSystem", false},
            {"includeMic", false},
            {"outputPath", (work.path() / output).string()}};
  }
};

TEST_F(AudioMixCommandsTest, WritesTheOutputAtTheVideosLengthWithTheTracksWhereTheListPutsThem) {
  const double frame = 1.0 / 30;
  // Both pictures hold 9 s at 30 fps; a copied stream keeps every packet.
  constexpr int frames = 270;
  for (const auto& picture : {input.mp4, input.webm}) {
    ASSERT_EQ(streams_of(probe(picture), "video")[0]["nb_read_packets"], std::to_string(frames));
  }
  const struct {
    const char* name;
    // A function and not ready JSON, because building the arguments also creates the rendered
    // video. It runs when its case comes up, by which time the mix before it has removed the video
    // of the same name.
    std::function<json(AudioMixCommandsTest&)> args;
    const char* video_codec;
    const char* audio_codec;
    std::function<void(const std::vector<float>&)> sound;
  } cases[] = {
      {"edited, microphone synced",
       [](AudioMixCommandsTest& t) {
         json a = t.base(t.rendered(t.input.mp4, "render_temp_video_k1.mp4"), "clip.mp4");
         a["includeSystem"] = true;
         a["includeMic"] = true;
         // Equals the silence at the head of the microphone track, so its tone should begin at
         // output time 0. The window from 0.05 s to 0.2 s checked below lies wholly inside that
         // former silence.
         a["micOffset"] = 0.25;
         // The output runs 0 to 4 s from the first piece, 4 to 6 s silent under the hold and 6 to
         // 9 s from the last, whose 6 s play at double speed: 4 + 2 + 6 / 2 = 9, the length of the
         // picture.
         a["editList"] = json::parse(R"([{"kind": "play", "start": 0, "end": 4},
             {"kind": "hold", "source": 4, "duration": 2},
             {"kind": "play", "start": 4, "end": 10, "speed": 2, "preservePitch": false}])");
         return a;
       },
       "h264", "aac",
       [](const std::vector<float>& s) {
         // The microphone sounds from the start once moved earlier.
         EXPECT_GT(tone(s, 1000, 0.05, 0.2), 0.02);
         EXPECT_GT(tone(s, 440, 1, 3.5), 0.02);
         EXPECT_GT(tone(s, 1000, 1, 3.5), 0.02);
         // The window stays 0.2 s inside the hold on both sides, so sound smeared across the joins
         // by the codec does not count.
         EXPECT_LT(loudest(s, 4.2, 5.8), 0.01);
         // Twice as fast with the pitch moving along: both tones an octave up.
         EXPECT_GT(tone(s, 880, 6.3, 8.7), 0.02);
         EXPECT_GT(tone(s, 2000, 6.3, 8.7), 0.02);
         EXPECT_LT(tone(s, 440, 6.3, 8.7), 0.005);
       }},
      {"music alone, longer than the video",
       [](AudioMixCommandsTest& t) {
         json a = t.base(t.rendered(t.input.mp4, "render_temp_video_k1.mp4"), "music.mp4");
         a["musicPath"] = t.input.music.string();
         return a;
       },
       "h264", "aac", [](const std::vector<float>& s) { EXPECT_GT(tone(s, 660, 1, 8), 0.02); }},
      {"webm with the system track",
       [](AudioMixCommandsTest& t) {
         json a = t.base(t.rendered(t.input.webm, "render_temp_video_k1.webm"), "clip.webm");
         a["includeSystem"] = true;
         a["outputFormat"] = "webm";
         return a;
       },
       "vp9", "opus", [](const std::vector<float>& s) { EXPECT_GT(tone(s, 440, 1, 8), 0.02); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json args = c.args(*this);
    const testing::Reply reply = mix(args);
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_EQ(reply.value, nullptr);
    const fs::path output = args["outputPath"].get<std::string>();
    const json probed = probe(output);
    // One frame, about 0.033 s, is allowed because sound is stored in codec frames that need not
    // end exactly with the picture.
    EXPECT_NEAR(duration_of(probed), 9.0, frame);
    const auto video = streams_of(probed, "video");
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0]["codec_name"], c.video_codec);
    EXPECT_EQ(video[0]["nb_read_packets"], std::to_string(frames));
    const auto audio = streams_of(probed, "audio");
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0]["codec_name"], c.audio_codec);
    EXPECT_EQ(audio[0]["channels"], 2);
    c.sound(decode(output));
    // The rendered video and every temporary WAV are gone; only the output stays.
    EXPECT_EQ(names_in(work.path()), std::set<std::string>{output.filename()});
    fs::remove(output);
  }
}

// A video this program did not make for an export is the user's: the mix writes its output
// and leaves the video byte for byte, whatever its name.
TEST_F(AudioMixCommandsTest, AVideoNotMadeForAnExportIsKeptByteForByte) {
  // The second name has the form of an export's temporary video, so only the record of what the
  // context created can tell the two apart.
  for (const std::string name : {"wedding.mp4", "wedding_temp_video_2024.mp4"}) {
    SCOPED_TRACE(name);
    const fs::path video = work.path() / name;
    fs::copy_file(input.mp4, video);
    json args = base(video.string(), "short.mp4");
    args["includeSystem"] = true;
    args["trimStart"] = 0;
    args["trimEnd"] = 0.2;
    const testing::Reply reply = mix(args);
    ASSERT_TRUE(reply.ok) << reply.value;
    EXPECT_TRUE(fs::exists(work.path() / "short.mp4"));
    // Compared inside EXPECT_TRUE so that a failure does not print two whole videos.
    EXPECT_TRUE(contents(video) == contents(input.mp4)) << "the user's video changed";
    EXPECT_EQ(names_in(work.path()), (std::set<std::string>{name, "short.mp4"}));
    fs::remove(video);
    fs::remove(work.path() / "short.mp4");
  }
}

TEST_F(AudioMixCommandsTest, PitchKeptSpeedPiecesAreEachTheirExactLength) {
  std::vector<EditSegment> list;
  // Each piece takes 0.9 s of source at speed 1.5 and so should last 0.6 s, 6 s for all ten.
  // Errors in single pieces add up over the list, and the 1 ms allowed below is 48 samples in
  // total, fewer than 5 for each piece.
  for (int i = 0; i < 10; ++i) list.push_back(PlaySegment{i * 0.9, (i + 1) * 0.9, 1.5, true});
  const fs::path out = work.path() / "edited.wav";
  auto made = lumaquill::exporting::build_edited_audio(ffmpeg_of(context), list,
                                                       input.system.string(), out.string());
  ASSERT_TRUE(made) << made.error();
  const json stream = streams_of(probe(out), "audio")[0];
  EXPECT_EQ(stream["sample_rate"], "48000");
  EXPECT_EQ(stream["channels"], 2);
  EXPECT_NEAR(std::stod(stream["duration"].get<std::string>()),
              lumaquill::exporting::rendered_length(list), 0.001);
}

TEST_F(AudioMixCommandsTest, AFailedMixKeepsTheRenderedVideoAndNamesIt) {
  const std::string video = (work.path() / "render.mp4").string();
  // These bytes are not a video, so FFmpeg fails in the final run, after the edit list has already
  // had a system track written to a temporary WAV.
  testing::write_file(video, std::string(4096, 'x'));
  json args = base(video, "clip.mp4");
  args["includeSystem"] = true;
  args["editList"] = json::parse(R"([{"kind": "play", "start": 0, "end": 3}])");
  const testing::Reply reply = mix(args);
  ASSERT_FALSE(reply.ok);
  const std::string text = reply.value.get<std::string>();
  EXPECT_TRUE(text.starts_with("FFmpeg failed to mix audio: ")) << text;
  EXPECT_NE(text.find(video), std::string::npos) << text;
  // The edited system track made on the way is gone, the video is not.
  EXPECT_EQ(names_in(work.path()), std::set<std::string>{"render.mp4"});
}

TEST_F(AudioMixCommandsTest, AnOutputThatIsTheRenderedVideoIsRefusedAndNothingDeleted) {
  fs::create_directory(work.path() / "sub");
  const std::string video = (work.path() / "clip.MP4").string();
  fs::copy_file(input.mp4, video);
  // The second spelling differs as text but leads to the same file, so comparing strings would not
  // catch it.
  const std::vector<std::string> outputs = {video,
                                            (work.path() / "sub" / ".." / "clip.MP4").string()};
  for (const auto& output : outputs) {
    SCOPED_TRACE(output);
    json args = base(video, "unused");
    args["outputPath"] = output;
    args["includeSystem"] = true;
    args["editList"] = json::parse(R"([{"kind": "play", "start": 0, "end": 3}])");
    const testing::Reply reply = mix(args);
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.value, "The output would overwrite the rendered video: " + output);
    EXPECT_EQ(names_in(work.path()), (std::set<std::string>{"clip.MP4", "sub"}));
    EXPECT_EQ(fs::file_size(video), fs::file_size(input.mp4));
  }
}

// Each FFmpeg run as a line of its arguments joined by "|", its last argument made as a file.
std::vector<std::string> runs_in(const fs::path& log) {
  std::vector<std::string> runs;
  std::ifstream file(log);
  for (std::string line; std::getline(file, line);) runs.push_back(line);
  return runs;
}

TEST_F(AudioMixCommandsTest, PreparesOnlyTheStepsTheArgumentsCallForAndLimitsTheFinalRun) {
  TempFolder fake{"lq-fake-ffmpeg"};
  const fs::path log = work.path() / "runs.log";
  // The script appends its arguments as one line, since $* joins them with the first character of
  // IFS. The loop without a body leaves the last argument in last, from which the file: prefix is
  // cut. A WAV or MP4 name gets an empty file, so a later step finds its input; the final run's
  // descriptor path matches neither pattern, and its file is already there.
  testing::write_fake_ffmpeg(fake.path(),
                             "IFS='|'; echo \"$*\" >> '" + log.string() +
                                 "'\nfor last; do :; done\nlast=${last#file:}\n"
                                 "case \"$last\" in *.wav|*.mp4) : > \"$last\";; esac\n");
  EditorTestContext faked(fake.path());
  const std::string edit = R"([{"kind": "play", "start": 0, "end": 4}, {"kind": "hold",
      "duration": 2}, {"kind": "play", "start": 4, "end": 10, "speed": 2}])";
  const struct {
    const char* name;
    json change;
    // The sync runs only for an included microphone with an offset above 0.0005. atrim drops the
    // first part, asetpts restarts the clock and apad adds as much silence at the end, so the
    // track keeps its length. An offset of 3 is cut to 1, and the filter shows four decimals.
    std::optional<std::string> sync;  // the filter of the microphone sync, when one runs
    // A list takes one run for each included track, so the case with both tracks expects 2, while
    // an empty list counts as no list.
    int edited;                       // edited-audio runs
    // The bars at both ends make a part match whole arguments. Trims of 2 and 10 become a seek to
    // 2 and a length of 8; the list lasts 4 + 2 + 6 / 2 = 9.
    std::vector<std::string> in_final;
  } cases[] = {
      {"offset at the threshold", {{"micOffset", 0.0005}}, std::nullopt, 0, {}},
      {"offset just above it",
       {{"micOffset", 0.0006}},
       "atrim=start=0.0006,asetpts=PTS-STARTPTS,apad=pad_dur=0.0006",
       0,
       {"_synced_mic."}},
      {"negative offset", {{"micOffset", -2}}, std::nullopt, 0, {}},
      {"offset clamped to 1",
       {{"micOffset", 3}},
       "atrim=start=1.0000,asetpts=PTS-STARTPTS,apad=pad_dur=1.0000",
       0,
       {}},
      {"offset of a muted microphone",
       {{"micOffset", 0.5}, {"includeMic", false}},
       std::nullopt,
       0,
       {}},
      {"empty list: the trims apply",
       {{"editList", json::array()}, {"trimStart", 2}, {"trimEnd", 10}},
       std::nullopt,
       0,
       {"|-ss|2|-i|", "|-t|8|-y|"}},
      {"a list: its length limits, trims ignored",
       {{"editList", json::parse(edit)}, {"trimStart", 2}, {"trimEnd", 10}, {"micOffset", 0.25}},
       "atrim=start=0.2500,asetpts=PTS-STARTPTS,apad=pad_dur=0.2500",
       2,
       {"_edited_sys.", "_edited_mic.", "|-t|9|-y|", "|-c:v|copy|"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script only appends, so the runs of the case before have to go first. Removing a log
    // that is not there is no error.
    fs::remove(log);
    json args = base(rendered(input.mp4, "render_temp_video_k1.mp4", &faked), "clip.mp4");
    args["includeSystem"] = true;
    args["includeMic"] = true;
    args.update(c.change);
    const testing::Reply reply =
        call_command(audio_mix_commands(), faked, "mix_audio_tracks_for_export", args);
    ASSERT_TRUE(reply.ok) << reply.value;
    const auto runs = runs_in(log);
    int syncs = 0, edits = 0;
    for (const auto& run : runs) {
      if (run.find("|-af|") != std::string::npos) {
        ++syncs;
        // Stops at a sync the case does not expect, and keeps the next line from reading an empty
        // optional.
        ASSERT_TRUE(c.sync);
        EXPECT_NE(run.find("|-af|" + *c.sync + "|"), std::string::npos) << run;
      }
      if (run.find("[out]") != std::string::npos) ++edits;
    }
    EXPECT_EQ(syncs, c.sync ? 1 : 0);
    EXPECT_EQ(edits, c.edited);
    ASSERT_FALSE(runs.empty());
    const std::string& final_run = runs.back();
    // The final run writes the new file made beside the output by its descriptor, named MP4;
    // that file then replaces the output.
    EXPECT_NE(final_run.find("|-y|-f|mp4|file:/dev/fd/"), std::string::npos) << final_run;
    for (const auto& part : c.in_final) {
      EXPECT_NE(final_run.find(part), std::string::npos) << part << " in " << final_run;
    }
    // Every temporary WAV and the rendered video are gone after the run.
    EXPECT_EQ(names_in(work.path()), (std::set<std::string>{"clip.mp4", "runs.log"}));
    fs::remove(work.path() / "clip.mp4");
  }
}

class FlattenVoiceoverTest : public AudioMixCommandsTest {
 protected:
  testing::Reply flatten(const json& clips, double length, const fs::path& output) {
    return call_command(audio_mix_commands(), context, "flatten_voiceover",
                        {{"clips", clips}, {"outDuration", length}, {"outputPath", output}});
  }
  json take(double start, double gain) {
    return {{"path", input.take.string()},
            {"start", start},
            {"duration", 4},
            {"inPoint", 0.5},
            {"gain", gain},
            {"crossIn", 0.15},
            {"crossOut", 0.15}};
  }
};

TEST_F(FlattenVoiceoverTest, OverlappingClipsBecomeOneFloatWavOfTheOutputLength) {
  const fs::path output = work.path() / "vo_mix.wav";
  // The clips cover 0 to 4 s and 3.5 to 7.5 s, so they overlap for half a second and end exactly
  // at the output length.
  const testing::Reply reply = flatten(json::array({take(0, 1), take(3.5, 0.5)}), 7.5, output);
  ASSERT_TRUE(reply.ok) << reply.value;
  EXPECT_EQ(reply.value, nullptr);
  const json stream = streams_of(probe(output), "audio")[0];
  EXPECT_EQ(stream["codec_name"], "pcm_f32le");
  EXPECT_EQ(stream["sample_rate"], "48000");
  EXPECT_EQ(stream["channels"], 2);
  // duration_ts counts samples here, so the length is checked without tolerance: 7.5 * 48000 =
  // 360000.
  EXPECT_EQ(stream["duration_ts"], 7.5 * 48000);
  const auto samples = decode(output);
  // Both windows avoid the overlap, so each hears one clip alone and a lost clip cannot hide
  // behind the other.
  EXPECT_GT(tone(samples, 300, 1, 3), 0.02);
  EXPECT_GT(tone(samples, 300, 4.5, 7), 0.02);
  EXPECT_EQ(names_in(work.path()), std::set<std::string>{"vo_mix.wav"});
}

TEST_F(FlattenVoiceoverTest, RendersOfOneMixAtOnceNeverTearItAndAFailureLeavesItWhole) {
  const fs::path output = work.path() / "vo_mix.wav";
  const json loud = json::array({take(0, 1)});
  const json soft = json::array({take(1, 0.25)});
  std::vector<std::string> renders;
  // Renders each mix alone first to have its exact bytes, which counts on the same clips giving
  // the same file each time.
  for (const json& clips : {loud, soft}) {
    ASSERT_TRUE(flatten(clips, 6, output).ok);
    renders.push_back(contents(output));
  }
  ASSERT_NE(renders[0], renders[1]);
  for (int round = 0; round < 5; ++round) {
    std::thread other([&] {
      EditorTestContext own;
      call_command(audio_mix_commands(), own, "flatten_voiceover",
                   {{"clips", soft}, {"outDuration", 6}, {"outputPath", output}});
    });
    // EXPECT and not ASSERT: leaving the function here would destroy a thread that has not been
    // joined, which ends the program.
    EXPECT_TRUE(flatten(loud, 6, output).ok);
    other.join();
    // Either render may finish last, so both results are right, but a mixture of the two is not.
    const std::string now = contents(output);
    EXPECT_TRUE(now == renders[0] || now == renders[1]);
  }
  const std::string before = contents(output);
  json missing = loud;
  missing[0]["path"] = (work.path() / "gone.wav").string();
  const struct {
    json clips;
    double length;
    std::string starts;
  } failures[] = {
      // A clip that is not there is refused before FFmpeg runs.
      {missing, 6, (work.path() / "gone.wav").string() + ": No such file or directory"},
      {json::array(), 6, "No voice-over clips to flatten"},
      {loud, 0, "Invalid output duration"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.starts);
    const testing::Reply reply = flatten(f.clips, f.length, output);
    ASSERT_FALSE(reply.ok);
    EXPECT_TRUE(reply.value.get<std::string>().starts_with(f.starts)) << reply.value;
    EXPECT_EQ(contents(output), before);
    EXPECT_EQ(names_in(work.path()), std::set<std::string>{"vo_mix.wav"});
  }
}

}  // namespace
}  // namespace lumaquill::commands::exporting
