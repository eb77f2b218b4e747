/*
 * Turns an edit list into an FFmpeg filter graph that cuts one recorded track into pieces, changes
 * their speed, fills holds and cards with silence and joins everything in list order. The lengths
 * in the graph and those from `rendered_length` use the same effective speed, so the audio keeps
 * pace with the length the mix is limited to. Building the graph and arguments is pure text work;
 * FFmpeg starts only in `run_step`, which the edit and the microphone shift share.
 */
#include "export/edited_audio.h"

#include <cmath>
#include <variant>

#include "base/decimal_text.h"
#include "export/ffmpeg_run.h"
#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::exporting {
namespace {

// In seconds; pieces no longer than this are left out of the graph. At 48 kHz it is under five
// samples.
constexpr double kShortest = 0.0001;
// Recorded pieces and generated silence both pass through this, so that concat joins streams of
// one sample format and channel layout.
constexpr const char* kStereo = "aformat=sample_fmts=fltp:channel_layouts=stereo";

// Must stay above zero: lengths are divided by it, and the doubling loop in `speed_text` would
// never end for zero or a negative speed.
double effective_speed(const PlaySegment& segment) {
  return segment.speed && *segment.speed > 0 ? *segment.speed : 1.0;
}

bool keeps_pitch(const PlaySegment& segment) { return segment.preserve_pitch.value_or(true); }

bool unchanged_speed(double speed) { return std::abs(speed - 1) < 0.000001; }

std::string label(std::size_t index) { return "[e" + std::to_string(index) + "]"; }

// One FFmpeg step writing `output`: "Failed to run FFmpeg (<what>): …" when it cannot start,
// `failure` followed by why when it does not finish with exit status 0.
Result<void> run_step(const platform::ProgramLookup& ffmpeg, std::vector<std::string> args,
                      const std::string& output, const std::string& what,
                      const std::string& failure) {
  auto ran = run_ffmpeg(ffmpeg, std::move(args), output);
  if (!ran) return Error{"Failed to run FFmpeg (" + what + "): " + std::move(ran).error()};
  if (!ran->succeeded()) return Error{failure + ran->failure()};
  return {};
}

}  // namespace

std::string speed_text(const PlaySegment& segment) {
  const double speed = effective_speed(segment);
  if (unchanged_speed(speed)) return {};
  if (!keeps_pitch(segment)) {
    // Relabels the samples with another rate, then resamples back: at speed 1.5 they are declared
    // as 72000 Hz, so they play faster and higher. This holds only for 48 kHz input, which the
    // graph ensures by resampling before this text.
    const auto rate = static_cast<long long>(std::llround(speed * 48000));
    return "asetrate=" + std::to_string(rate) + ",aresample=48000,";
  }
  std::string text;
  double rest = speed;
  // Splits the speed into factors whose product is the whole: 5 becomes 2.0, 2.0 and 1.25, and 0.2
  // becomes 0.5, 0.5 and 0.8. The slightly widened bounds keep rounding at exactly 2 or 0.5 from
  // adding a needless step.
  while (rest > 2.000000001) {
    text += "atempo=2.0,";
    rest /= 2;
  }
  while (rest < 0.499999999) {
    text += "atempo=0.5,";
    rest *= 2;
  }
  return text + "atempo=" + shortest_decimal(rest) + ",";
}

double rendered_length(const EditSegment& segment) {
  if (const auto* play = std::get_if<PlaySegment>(&segment)) {
    // Source seconds 2 to 12 at speed 2 last 5 seconds; an end before the start counts as 0.
    return std::max(play->end - play->start, 0.0) / effective_speed(*play);
  }
  const double duration = std::holds_alternative<HoldSegment>(segment)
                              ? std::get<HoldSegment>(segment).duration
                              : std::get<CardSegment>(segment).duration;
  return std::max(duration, 0.0);
}

double rendered_length(const std::vector<EditSegment>& list) {
  double total = 0;
  for (const auto& segment : list) total += rendered_length(segment);
  return total;
}

Result<std::string> edited_audio_graph(const std::vector<EditSegment>& list) {
  std::string graph;
  std::string labels;
  std::size_t count = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (const auto* play = std::get_if<PlaySegment>(&list[i])) {
      // Length in the source, before the speed change, and the shortest-piece test uses it. `out`
      // is the length after it: 4 to 10 at speed 1.5 gives 6 here and 4 in `out`.
      const double length = play->end - play->start;
      if (length <= kShortest) continue;
      const std::string out = shortest_decimal(length / effective_speed(*play));
      const std::string speed = speed_text(*play);
      // atempo leaves a piece a few milliseconds long; the cut after the pad (on time stamps
      // restarted at zero) makes it its exact length, so later pieces do not drift.
      const bool tempo = speed.starts_with("atempo");
      // The bounds are source seconds, so atrim has to come before the speed change. apad adds
      // silence when the recording ends before the segment does, which keeps the pieces after it
      // in place.
      graph += "[0:a]atrim=start=" + shortest_decimal(play->start) +
               ":end=" + shortest_decimal(play->end) + ",aresample=48000," + kStereo + "," + speed +
               "apad=whole_dur=" + out + ",asetpts=PTS-STARTPTS" +
               (tempo ? ",atrim=end=" + out : "") + label(i) + ";";
    } else {
      const double duration = rendered_length(list[i]);
      if (duration <= kShortest) continue;
      // The two expressions, one per channel, generate stereo silence, so holds and cards take up
      // their time in the track.
      graph += "aevalsrc=exprs=0|0:duration=" + shortest_decimal(duration) + ":sample_rate=48000," +
               kStereo + ",asetpts=PTS-STARTPTS" + label(i) + ";";
    }
    // Only kept pieces reach this, so the labels match the count given to concat. If the second of
    // three is too short, the end reads "[e0][e2]concat=n=2": labels follow list positions and may
    // have gaps.
    labels += label(i);
    ++count;
  }
  if (count == 0) return Error{"Edit list produced no audio segments"};
  return graph + labels + "concat=n=" + std::to_string(count) + ":v=0:a=1[out]";
}

Result<std::vector<std::string>> edited_audio_arguments(const std::vector<EditSegment>& list,
                                                        const std::string& input,
                                                        const std::string& output) {
  auto graph = edited_audio_graph(list);
  if (!graph) return Error{std::move(graph).error()};
  return std::vector<std::string>{"-i",
                                  platform::ffmpeg_file_argument(input),
                                  "-filter_complex",
                                  std::move(*graph),
                                  "-map",
                                  "[out]",
                                  "-c:a",
                                  "pcm_s16le",
                                  "-y",
                                  platform::ffmpeg_file_argument(output)};
}

std::vector<std::string> mic_sync_arguments(const std::string& input, double offset,
                                            const std::string& output) {
  // With an offset of 0.25, the first 0.25 s is cut, the rest restarts at zero, and 0.25 s of
  // silence at the end makes up the length. Four decimals keep even the smallest offsets the mix
  // passes on from rounding to zero.
  const std::string seconds = fixed_decimal(offset, 4);
  return {"-y",
          "-i",
          platform::ffmpeg_file_argument(input),
          "-af",
          "atrim=start=" + seconds + ",asetpts=PTS-STARTPTS,apad=pad_dur=" + seconds,
          "-c:a",
          "pcm_s16le",
          platform::ffmpeg_file_argument(output)};
}

Result<void> build_edited_audio(const platform::ProgramLookup& ffmpeg,
                                const std::vector<EditSegment>& list, const std::string& input,
                                const std::string& output) {
  // A list with nothing to keep fails here, before FFmpeg starts, so no output is written.
  auto args = edited_audio_arguments(list, input, output);
  if (!args) return Error{std::move(args).error()};
  return run_step(ffmpeg, std::move(*args), output, "edit audio",
                  "FFmpeg failed to build edited audio: ");
}

Result<void> apply_mic_sync(const platform::ProgramLookup& ffmpeg, const std::string& input,
                            double offset, const std::string& output) {
  return run_step(ffmpeg, mic_sync_arguments(input, offset, output), output, "mic sync",
                  "FFmpeg failed to apply mic sync: ");
}

}  // namespace lumaquill::exporting
