/*
 * Builds an FFmpeg filter graph that places voice-over clips on one timeline, runs it and commits
 * the result. The argument list embeds the graph, and its inputs must follow the order of the
 * clips because the graph refers to them by index. The commit comes last, after both the launch
 * and FFmpeg's own result have been checked.
 */
#include "export/voiceover_flatten.h"

#include <algorithm>
#include <cmath>

#include "base/decimal_text.h"
#include "export/ffmpeg_run.h"
#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::exporting {
namespace {

// Past this the millisecond count no longer fits the integer it becomes.
constexpr double kLongestDelayMs = 9.0e15;

// In point 2, duration 3 and start 1.5 give atrim 2 to 5, then a delay of 1500 ms. Timestamps are
// reset before the fades, so fade times count from the start of the piece, and the delay comes
// last so that it doesn't shift them.
std::string clip_chain(std::size_t index, const VoClipData& clip) {
  const double in = std::max(0.0, clip.in_point);
  const double duration = std::max(0.0, clip.duration);
  const std::string input = std::to_string(index);
  std::string chain = "[" + input + ":a]atrim=start=" + shortest_decimal(in) +
                      ":end=" + shortest_decimal(in + duration) +
                      ",asetpts=PTS-STARTPTS,aresample=48000,"
                      "aformat=sample_fmts=fltp:channel_layouts=stereo";
  if (clip.cross_in > 0) {
    chain += ",afade=t=in:st=0:d=" + shortest_decimal(clip.cross_in) + ":curve=qsin";
  }
  if (clip.cross_out > 0) {
    // A fade longer than the clip starts at 0 instead of at a negative time.
    chain += ",afade=t=out:st=" + shortest_decimal(std::max(0.0, duration - clip.cross_out)) +
             ":d=" + shortest_decimal(clip.cross_out) + ":curve=qsin";
  }
  if (std::abs(clip.gain - 1) > 0.001) chain += ",volume=" + shortest_decimal(clip.gain);
  const double ms = std::min(std::round(std::max(0.0, clip.start) * 1000), kLongestDelayMs);
  if (ms > 0) chain += ",adelay=" + std::to_string(static_cast<long long>(ms)) + ":all=1";
  return chain + "[c" + input + "]";
}

}  // namespace

std::string flatten_graph(const std::vector<VoClipData>& clips, double out_duration) {
  std::string graph;
  std::string labels;
  for (std::size_t i = 0; i < clips.size(); ++i) {
    graph += clip_chain(i, clips[i]) + ";";
    labels += "[c" + std::to_string(i) + "]";
  }
  // A single clip needs no mixer: its "[c0]" feeds apad directly. With more, normalize=0 keeps
  // each clip's level instead of scaling it down by the number of inputs.
  if (clips.size() > 1) {
    labels += "amix=inputs=" + std::to_string(clips.size()) +
              ":normalize=0:dropout_transition=0[mix];[mix]";
  }
  const std::string length = shortest_decimal(out_duration);
  // Padding lengthens a short mix and the trim cuts a long one, so both are needed for an exact
  // length.
  return graph + labels + "apad=whole_dur=" + length + ",atrim=0:" + length +
         ",asetpts=PTS-STARTPTS[a]";
}

std::vector<std::string> flatten_arguments(const std::vector<VoClipData>& clips,
                                           double out_duration, const std::string& output) {
  std::vector<std::string> args;
  for (const auto& clip : clips) {
    args.insert(args.end(), {"-i", platform::ffmpeg_file_argument(clip.path)});
  }
  args.insert(args.end(),
              {"-filter_complex", flatten_graph(clips, out_duration), "-map", "[a]", "-c:a",
               "pcm_f32le", "-f", "wav", "-y", platform::ffmpeg_file_argument(output)});
  return args;
}

Result<void> flatten_voiceover(const platform::ProgramLookup& ffmpeg,
                               const std::vector<VoClipData>& clips, double out_duration,
                               platform::OutputFile& output) {
  if (clips.empty()) return Error{"No voice-over clips to flatten"};
  // Written as a negation so that NaN is refused along with zero and negative durations.
  if (!(out_duration > 0)) return Error{"Invalid output duration"};
  // Written by its descriptor: nothing put at the new file's name meanwhile is followed.
  const auto partial = platform::held_file_path(output.fd());
  auto ran = run_ffmpeg(ffmpeg, flatten_arguments(clips, out_duration, partial.string()), partial);
  if (!ran) return Error{"Failed to run FFmpeg: " + std::move(ran).error()};
  if (!ran->succeeded()) return Error{"FFmpeg failed to flatten voice-over: " + ran->failure()};
  if (auto replaced = output.commit(); !replaced) {
    return Error{"Failed to replace " + output.target().string() + ": " + replaced.error()};
  }
  return {};
}

}  // namespace lumaquill::exporting
