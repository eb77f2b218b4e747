/*
 * Compares the FFmpeg arguments and filter graphs built for an export with exact text, so a change
 * of order, label or number format shows up. Three builders are covered: the sound of an edit
 * list, the mix of the separate tracks with the video, and the flattening of voice-over clips into
 * one sound file. Most checks are tables of inputs and expected text. Paths pass through
 * ffmpeg_file_argument on the expected side too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "export/edited_audio.h"
#include "export/mix_arguments.h"
#include "export/voiceover_flatten.h"
#include "platform/ffmpeg/ffmpeg_file.h"
#include "scoped_locale.h"

namespace lumaquill::exporting {
namespace {

using Args = std::vector<std::string>;

std::string file(const std::string& path) { return platform::ffmpeg_file_argument(path); }

// In the expected chains this stands before any speed filter. The asetrate values are multiples of
// 48000, so they give the right speed only once the sound is at that rate.
constexpr const char* kToStereo =
    "aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,";

TEST(EditedAudioTest, SpeedTextSplitsTempoIntoStepsOrRelabelsTheRate) {
  // With the pitch kept, or not stated, the speed is split into steps of 2.0 or 0.5 and a
  // remainder: 3 = 2.0 * 1.5, and 0.1 = 0.5 * 0.5 * 0.5 * 0.8. Splitting stops at exactly 2 or
  // 0.5, which is why 4 ends in "atempo=2". Without pitch the rate is relabelled and resampled
  // back: 1.5 * 48000 = 72000. A missing, zero or negative speed, or one within a tiny distance of
  // 1, adds no filter.
  const struct {
    std::optional<double> speed;
    std::optional<bool> pitch;
    const char* text;
  } cases[] = {
      {std::nullopt, std::nullopt, ""},
      {0, true, ""},
      {-1, false, ""},
      {1, false, ""},
      {1.0000005, false, ""},
      {1.5, std::nullopt, "atempo=1.5,"},
      {2, true, "atempo=2,"},
      {3, true, "atempo=2.0,atempo=1.5,"},
      {4, std::nullopt, "atempo=2.0,atempo=2,"},
      {8, true, "atempo=2.0,atempo=2.0,atempo=2,"},
      {0.5, true, "atempo=0.5,"},
      {0.25, true, "atempo=0.5,atempo=0.5,"},
      {0.1, true, "atempo=0.5,atempo=0.5,atempo=0.5,atempo=0.8,"},
      {1.5, false, "asetrate=72000,aresample=48000,"},
      {0.25, false, "asetrate=12000,aresample=48000,"},
      {4, false, "asetrate=192000,aresample=48000,"},
      // × 48000 = 24000.5 exactly: a half goes away from zero, not to the even 24000.
      {0.5000104166666667, false, "asetrate=24001,aresample=48000,"},
  };
  for (const auto& c : cases) {
    // -99 stands for a missing speed in the trace.
    SCOPED_TRACE(c.speed.value_or(-99));
    EXPECT_EQ(speed_text(PlaySegment{0, 1, c.speed, c.pitch}), c.text);
  }
}

TEST(EditedAudioTest, GraphKeepsListPositionsAsLabelsAndCutsTempoPiecesToLength) {
  // Labels use the position in the list, so dropped segments leave gaps: in the second case
  // positions 1 and 3 are too short or run backwards, and e0, e2 and e4 remain with n=3. whole_dur
  // is the length after the speed: (10 - 4) / 2 = 3 and 6 / 1.5 = 4. apad can only lengthen, so
  // the atempo piece also gets an atrim to cut any excess.
  const struct {
    const char* name;
    std::vector<EditSegment> list;
    std::vector<std::string> chains;
  } cases[] = {
      {"cut, hold, unpitched speed, a sliver",
       {PlaySegment{0, 4}, HoldSegment{2}, PlaySegment{4, 10, 2.0, false},
        PlaySegment{10, 10.00005}},
       {std::string("[0:a]atrim=start=0:end=4,") + kToStereo +
            "apad=whole_dur=4,asetpts=PTS-STARTPTS[e0]",
        "aevalsrc=exprs=0|0:duration=2:sample_rate=48000,aformat=sample_fmts=fltp:"
        "channel_layouts=stereo,asetpts=PTS-STARTPTS[e1]",
        std::string("[0:a]atrim=start=4:end=10,") + kToStereo +
            "asetrate=96000,aresample=48000,apad=whole_dur=3,asetpts=PTS-STARTPTS[e2]",
        "[e0][e1][e2]concat=n=3:v=0:a=1[out]"}},
      {"a skipped middle, a card, a backwards play, pitch-kept speed",
       {PlaySegment{12.25, 13}, HoldSegment{0.0001}, CardSegment{2}, PlaySegment{5, 4},
        PlaySegment{0, 6, 1.5, std::nullopt}},
       {std::string("[0:a]atrim=start=12.25:end=13,") + kToStereo +
            "apad=whole_dur=0.75,asetpts=PTS-STARTPTS[e0]",
        "aevalsrc=exprs=0|0:duration=2:sample_rate=48000,aformat=sample_fmts=fltp:"
        "channel_layouts=stereo,asetpts=PTS-STARTPTS[e2]",
        std::string("[0:a]atrim=start=0:end=6,") + kToStereo +
            "atempo=1.5,apad=whole_dur=4,asetpts=PTS-STARTPTS,atrim=end=4[e4]",
        "[e0][e2][e4]concat=n=3:v=0:a=1[out]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string graph;
    for (const auto& chain : c.chains) graph += (graph.empty() ? "" : ";") + chain;
    auto args = edited_audio_arguments(c.list, "in.wav", "out.wav");
    ASSERT_TRUE(args) << args.error();
    EXPECT_EQ(*args, (Args{"-i", file("in.wav"), "-filter_complex", graph, "-map", "[out]", "-c:a",
                           "pcm_s16le", "-y", file("out.wav")}));
  }
  // silent[0] stays an empty list, and silent[1] holds nothing but segments that are too short or
  // negative. Both must end in the error rather than in a concat of no inputs.
  std::vector<std::vector<EditSegment>> silent(2);
  silent[1] = {HoldSegment{0.0001}, CardSegment{-1}, PlaySegment{3, 3.00005}};
  for (const auto& list : silent) {
    auto graph = edited_audio_graph(list);
    ASSERT_FALSE(graph);
    EXPECT_EQ(graph.error(), "Edit list produced no audio segments");
  }
}

TEST(EditedAudioTest, RenderedLengthDividesBySpeedAndMicSyncWritesFourDecimals) {
  // The terms are 4, 2, 6 / 2 = 3, then 2 and 3 for the segments whose speeds of 0 and -2 count as
  // normal speed. The backwards play and the negative card add nothing rather than shortening the
  // sum.
  EXPECT_DOUBLE_EQ(rendered_length(std::vector<EditSegment>{
                       PlaySegment{0, 4}, HoldSegment{2}, PlaySegment{4, 10, 2.0, false},
                       PlaySegment{1, 3, 0.0, std::nullopt}, PlaySegment{2, 5, -2.0, true},
                       PlaySegment{5, 4}, CardSegment{-3}}),
                   4 + 2 + 3 + 2 + 3);
  // What is cut from the start is added as silence at the end, so the microphone track moves
  // earlier by 0.25 s without getting shorter.
  EXPECT_EQ(mic_sync_arguments("mic.wav", 0.25, "o.wav"),
            (Args{"-y", "-i", file("mic.wav"), "-af",
                  "atrim=start=0.2500,asetpts=PTS-STARTPTS,apad=pad_dur=0.2500", "-c:a",
                  "pcm_s16le", file("o.wav")}));
  EXPECT_EQ(mic_sync_arguments("mic.wav", 1, "o.wav")[4],
            "atrim=start=1.0000,asetpts=PTS-STARTPTS,apad=pad_dur=1.0000");
}

// Turns a case's plain text into an argument list. The filter graphs contain no spaces, so each
// one stays a single word, and a run of spaces gives no empty words.
Args split(const std::string& text) {
  Args words;
  std::string word;
  for (char ch : text) {
    if (ch != ' ') {
      word += ch;
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      // A moved-from string is valid but its content is unspecified, so it has to be cleared
      // before the next word.
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  // The paths of the cases are written plainly; FFmpeg gets each one as a file argument.
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Inputs are recognised by the "-i" before them and the output by being the last word, so
    // every case has to end with its output path.
    if (i + 1 == words.size() || (i > 0 && words[i - 1] == "-i")) words[i] = file(words[i]);
  }
  return words;
}

TEST(MixArgumentsTest, LayoutsGiveTheirExactArgumentLists) {
  MixPlan base;
  base.video = "v.mp4";
  base.output = "clip.mp4";
  // Each case changes its own copy of `base`, so nothing carries over from one case to another.
  const auto plan = [&](auto change) {
    MixPlan p = base;
    change(p);
    return p;
  };
  // Inputs come in a fixed order: video, system, microphone, music, voice-over, card. Absent
  // tracks take no number, so the card is [4:a] in the first case and [2:a] in the last. With
  // several tracks, amix takes its length from the first one present, and normalize=0 keeps the
  // levels from being scaled down by the number of inputs.
  const struct {
    const char* name;
    MixPlan plan;
    const char* args;
  } cases[] = {
      {"four tracks mixed", plan([](MixPlan& p) {
         p.system = "sys.wav";
         p.microphone = "clip.mp4_synced_mic.wav";
         p.microphone_volume = 0.8;
         p.music = "song.mp3";
         p.music_volume = 0.5;
         // The offset becomes "-ss 3" in front of the music's own "-i"; placed elsewhere it would
         // apply to another file.
         p.music_offset = 3;
         p.card = "card_mix.wav";
       }),
       "-i v.mp4 -i sys.wav -i clip.mp4_synced_mic.wav -ss 3 -i song.mp3 -i card_mix.wav "
       "-filter_complex [2:a]volume=0.8[mic];[3:a]volume=0.5[music];[4:a]volume=1[card];"
       "[1:a][mic][music][card]amix=inputs=4:duration=first:normalize=0[aout] "
       "-map 0:v -map [aout] -c:v copy -c:a aac -b:a 128k -y clip.mp4"},
      {"webm microphone alone with a limit", plan([](MixPlan& p) {
         p.video = "v.webm";
         p.output = "clip.webm";
         p.webm = true;
         p.microphone = "clip.webm_edited_mic.wav";
         // A lone microphone at normal volume needs no filter graph and is mapped straight from
         // its input. The limit becomes "-t 9" on the output.
         p.duration_limit = 9;
       }),
       "-i v.webm -i clip.webm_edited_mic.wav -map 0:v -map 1:a -c:v copy -c:a libopus "
       "-b:a 128k -t 9 -y clip.webm"},
      {"trimmed system and voice-over", plan([](MixPlan& p) {
         // The trim seeks in the system track but not in the voice-over. The video gets a setpts
         // filter, and since a filtered stream cannot be copied, it is encoded again.
         p.trim_start = 2;
         p.duration_limit = 8;
         p.system = "sys.wav";
         p.system_volume = 1.5;
         p.voiceover = "vo_mix.wav";
       }),
       "-i v.mp4 -ss 2 -i sys.wav -i vo_mix.wav -filter_complex "
       "[0:v]setpts=PTS-STARTPTS[vout];[1:a]volume=1.5[sys];[2:a]volume=1[vo];"
       "[sys][vo]amix=inputs=2:duration=first:normalize=0[aout] -map [vout] -map [aout] "
       "-c:v libx264 -preset fast -crf 18 -c:a aac -b:a 128k -t 8 -y clip.mp4"},
      {"trimmed music alone", plan([](MixPlan& p) {
         // The video filter shares the one -filter_complex with the sound, and a single track
         // writes [aout] directly, without an amix.
         p.trim_start = 1.5;
         p.music = "song.mp3";
         p.music_volume = 0.7;
       }),
       "-i v.mp4 -i song.mp3 -filter_complex [0:v]setpts=PTS-STARTPTS[vout];"
       "[1:a]volume=0.7[aout] -map [vout] -map [aout] -c:v libx264 -preset fast -crf 18 "
       "-c:a aac -b:a 128k -y clip.mp4"},
      {"no audio", base, "-i v.mp4 -map 0:v -c:v copy -an -y clip.mp4"},
      {"no audio, trimmed webm", plan([](MixPlan& p) {
         // With no sound to filter, the video's filter goes into a plain -vf, and -an keeps the
         // output silent.
         p.trim_start = 0.5;
         p.webm = true;
       }),
       "-i v.mp4 -vf setpts=PTS-STARTPTS -map 0:v -c:v libvpx-vp9 -crf 33 -b:v 0 -deadline "
       "realtime -cpu-used 8 -an -y clip.mp4"},
      {"system within the volume tolerance", plan([](MixPlan& p) {
         p.system = "s.wav";
         // 1.0005 is close enough to 1 to count as unchanged, so the track is mapped as it is;
         // 1.002 in the next case already needs a volume filter.
         p.system_volume = 1.0005;
       }),
       "-i v.mp4 -i s.wav -map 0:v -map 1:a -c:v copy -c:a aac -b:a 128k -y clip.mp4"},
      {"system just past it", plan([](MixPlan& p) {
         p.system = "s.wav";
         p.system_volume = 1.002;
       }),
       "-i v.mp4 -i s.wav -filter_complex [1:a]volume=1.002[aout] -map 0:v -map [aout] "
       "-c:v copy -c:a aac -b:a 128k -y clip.mp4"},
      {"trimmed microphone at volume 1", plan([](MixPlan& p) {
         p.microphone = "m.wav";
         // The graph holds just the video chain here: the microphone is unchanged and bypasses it
         // as 1:a.
         p.trim_start = 0.25;
       }),
       "-i v.mp4 -ss 0.25 -i m.wav -filter_complex [0:v]setpts=PTS-STARTPTS[vout] -map [vout] "
       "-map 1:a -c:v libx264 -preset fast -crf 18 -c:a aac -b:a 128k -y clip.mp4"},
      {"music at volume 1 still filtered", plan([](MixPlan& p) { p.music = "m.mp3"; }),
       "-i v.mp4 -i m.mp3 -filter_complex [1:a]volume=1[aout] -map 0:v -map [aout] -c:v copy "
       "-c:a aac -b:a 128k -y clip.mp4"},
      {"both recorded tracks unchanged", plan([](MixPlan& p) {
         // Recorded tracks at volume 1 enter the amix as bare streams, while music, voice-over and
         // card carry a volume filter even at 1.
         p.system = "s.wav";
         p.microphone = "m.wav";
       }),
       "-i v.mp4 -i s.wav -i m.wav -filter_complex "
       "[1:a][2:a]amix=inputs=2:duration=first:normalize=0[aout] -map 0:v -map [aout] "
       "-c:v copy -c:a aac -b:a 128k -y clip.mp4"},
      {"trim seeks only the recorded tracks", plan([](MixPlan& p) {
         p.trim_start = 0.5;
         p.system = "s.wav";
         p.microphone = "m.wav";
         p.voiceover = "vo.wav";
         p.music = "song.mp3";
         p.music_offset = 2.5;
       }),
       "-i v.mp4 -ss 0.5 -i s.wav -ss 0.5 -i m.wav -ss 2.5 -i song.mp3 -i vo.wav "
       "-filter_complex [0:v]setpts=PTS-STARTPTS[vout];[3:a]volume=1[music];[4:a]volume=1[vo];"
       "[1:a][2:a][music][vo]amix=inputs=4:duration=first:normalize=0[aout] -map [vout] "
       "-map [aout] -c:v libx264 -preset fast -crf 18 -c:a aac -b:a 128k -y clip.mp4"},
      {"microphone and music without the system track", plan([](MixPlan& p) {
         p.microphone = "m.wav";
         p.music = "song.mp3";
         // The sum is not exactly 0.3 in binary; the expected text shows that the limit is written
         // with all the digits needed to read back the same value.
         p.duration_limit = 0.1 + 0.2;
       }),
       "-i v.mp4 -i m.wav -i song.mp3 -filter_complex [2:a]volume=1[music];"
       "[1:a][music]amix=inputs=2:duration=first:normalize=0[aout] -map 0:v -map [aout] "
       "-c:v copy -c:a aac -b:a 128k -t 0.30000000000000004 -y clip.mp4"},
      {"voice-over and card audio", plan([](MixPlan& p) {
         p.voiceover = "vo.wav";
         p.card = "card.wav";
         p.card_volume = 2;
         // The flag alone selects the Opus codec: the output is still named clip.mp4 in this case.
         p.webm = true;
       }),
       "-i v.mp4 -i vo.wav -i card.wav -filter_complex [1:a]volume=1[vo];[2:a]volume=2[card];"
       "[vo][card]amix=inputs=2:duration=first:normalize=0[aout] -map 0:v -map [aout] "
       "-c:v copy -c:a libopus -b:a 128k -y clip.mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(build_mix_arguments(c.plan), split(c.args));
  }
}

VoClipData clip(double start, double duration, double in_point, double gain, double cross_in,
                double cross_out) {
  // The fields are filled by position, so the values must stand in the order in which VoClipData
  // declares them.
  return {"a.wav", start, duration, in_point, gain, cross_in, cross_out};
}

TEST(VoiceoverFlattenTest, GraphCutsFadesGainsAndDelaysEachClipThenPadsTheSum) {
  // For the first clip the cut ends at 1 + 3 = 4, the fade-out starts at 3 - 0.5 = 2.5 on the
  // clip's own restarted clock, and the start of 2 s becomes a delay of 2000 ms. In the second
  // case the fade of 0.5 s is longer than its clip, so it starts at 0 rather than before it, and
  // 1.0005 s is rounded to 1001 ms. A lone clip skips the amix. The closing apad and atrim
  // together bring the sum to exactly the requested length.
  const struct {
    const char* name;
    std::vector<VoClipData> clips;
    double out;
    const char* graph;
  } cases[] = {
      {"one clip",
       {clip(2, 3, 1, 1, 0, 0.5)},
       10,
       "[0:a]atrim=start=1:end=4,asetpts=PTS-STARTPTS,aresample=48000,aformat=sample_fmts=fltp:"
       "channel_layouts=stereo,afade=t=out:st=2.5:d=0.5:curve=qsin,adelay=2000:all=1[c0];"
       "[c0]apad=whole_dur=10,atrim=0:10,asetpts=PTS-STARTPTS[a]"},
      {"two clips, a gain within tolerance, start 0, negative in point",
       {clip(0, 2, -1, 1.0005, 0.15, 0), clip(1.0005, 0.1 + 0.2, 0, 0.5, 0.15, 0.5)},
       7.5,
       "[0:a]atrim=start=0:end=2,asetpts=PTS-STARTPTS,aresample=48000,aformat=sample_fmts=fltp:"
       "channel_layouts=stereo,afade=t=in:st=0:d=0.15:curve=qsin[c0];"
       "[1:a]atrim=start=0:end=0.30000000000000004,asetpts=PTS-STARTPTS,aresample=48000,"
       "aformat=sample_fmts=fltp:channel_layouts=stereo,afade=t=in:st=0:d=0.15:curve=qsin,"
       "afade=t=out:st=0:d=0.5:curve=qsin,volume=0.5,adelay=1001:all=1[c1];"
       "[c0][c1]amix=inputs=2:normalize=0:dropout_transition=0[mix];"
       "[mix]apad=whole_dur=7.5,atrim=0:7.5,asetpts=PTS-STARTPTS[a]"},
      {"a start too far for an integer is clamped, not undefined",
       {clip(1e300, 1, 0, 1, 0, 0)},
       1,
       "[0:a]atrim=start=0:end=1,asetpts=PTS-STARTPTS,aresample=48000,aformat=sample_fmts=fltp:"
       "channel_layouts=stereo,adelay=9000000000000000:all=1[c0];"
       "[c0]apad=whole_dur=1,atrim=0:1,asetpts=PTS-STARTPTS[a]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flatten_graph(c.clips, c.out), c.graph);
  }
  // Different paths show that the inputs keep the order of the clips, which the [0:a] and [1:a]
  // labels in the graph rely on. The output is in float samples, which can hold a sum of
  // overlapping clips above full scale without clipping.
  std::vector<VoClipData> two = {clip(0, 1, 0, 1, 0, 0), clip(0, 1, 0, 1, 0, 0)};
  two[1].path = "b.wav";
  EXPECT_EQ(
      flatten_arguments(two, 3, "o.wav"),
      (Args{"-i", file("a.wav"), "-i", file("b.wav"), "-filter_complex", flatten_graph(two, 3),
            "-map", "[a]", "-c:a", "pcm_f32le", "-f", "wav", "-y", file("o.wav")}));
}

TEST(EditedAudioTest, MicSyncKeepsItsPointUnderADecimalCommaLocale) {
  const testing::ScopedLocale german(testing::kDecimalCommaLocale);
  ASSERT_TRUE(german.ok()) << testing::kDecimalCommaLocale << " is not installed";
  // A comma here would do more than change the number: in a filter graph it separates filters, so
  // "0,2500" would split the atrim in two.
  EXPECT_EQ(mic_sync_arguments("mic.wav", 0.25, "o.wav")[4],
            "atrim=start=0.2500,asetpts=PTS-STARTPTS,apad=pad_dur=0.2500");
}

}  // namespace
}  // namespace lumaquill::exporting
