/*
 * Runs one FFmpeg command to its end and turns the outcome into a result a caller can report.
 * run_ffmpeg_job() joins the arguments, hands over held files, settles the limits and waits;
 * unless the run succeeded, it then removes the outputs that are not held files. FfmpegRun keeps
 * the limits and the error text, from which failure() later picks its one line.
 */
#include "platform/ffmpeg/ffmpeg_job.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <map>
#include <system_error>

#include "base/test_env.h"
#include "base/utf8.h"
#include "platform/ffmpeg/ffmpeg_file.h"

namespace lumaquill::platform {
namespace {

bool starts_with_any(std::string_view line, std::initializer_list<std::string_view> starts) {
  for (auto s : starts) {
    if (line.starts_with(s)) return true;
  }
  return false;
}

bool says_nothing(std::string_view line) {
  return starts_with_any(
      line, {"ffmpeg version", "built with", "configuration:", "libav", "libsw", "libpostproc",
             "Input #", "Output #", "Stream #", "Stream mapping:", "Duration:", "Metadata:",
             "Press [q]", "frame=", "size=", "video:", "Conversion failed!", "Exiting normally"});
}

// "30", "0.3": whole seconds, and tenths when there are any (integers are written without
// regard to the locale).
std::string seconds_text(std::chrono::milliseconds ms) {
  std::string text = std::to_string(ms.count() / 1000);
  // Cut, not rounded: 1250 ms gives "1.2" and 50 ms gives "0".
  if (const auto tenths = (ms.count() % 1000) / 100; tenths != 0) {
    text += "." + std::to_string(tenths);
  }
  return text;
}

}  // namespace

FfmpegLimits ffmpeg_limits() {
  FfmpegLimits limits;
  if (const auto text = test_env("LQ_TEST_FFMPEG_STALL_MS")) {
    long long ms = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), ms);
    // Text such as "5s", "0" or "-1" leaves the default stall limit in place.
    if (ec == std::errc() && end == text->data() + text->size() && ms > 0) {
      limits.stall = std::chrono::milliseconds(ms);
    }
  }
  return limits;
}

std::string last_meaningful_line(std::string_view text) {
  std::string_view found;
  while (!text.empty()) {
    const auto end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    // A carriage return ends a line too, since FFmpeg rewrites its progress line that way; the
    // empty piece inside "\r\n" is skipped below.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line.front() == ' ' || line.front() == '\t') continue;  // descriptions
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.starts_with('[')) {
      // Only a tag holding " @ " goes: "[mp4 @ 0x1f] no such stream" becomes "no such stream", and
      // the filter below then judges the line without its tag.
      const auto close = line.find("] ");
      if (close != std::string_view::npos && line.substr(0, close).find(" @ ") != line.npos) {
        line.remove_prefix(close + 2);
      }
    }
    if (line.empty() || says_nothing(line)) continue;
    found = line;
  }
  return std::string(found);
}

std::string FfmpegRun::failure() const {
  // The limits come first, because a run that was stopped may have left an unrelated last line.
  if (finished.stalled && limits.stall) {
    return "FFmpeg made no progress for " + seconds_text(*limits.stall) + " s and was stopped";
  }
  if (finished.timed_out && limits.total) {
    return "FFmpeg was still running after " + seconds_text(*limits.total) + " s and was stopped";
  }
  std::string line = last_meaningful_line(error_output);
  if (!line.empty()) return line;
  return "FFmpeg ended with " + process::describe(finished.status);
}

namespace {

// Hands the child each held file its arguments name, and names it by the child's number.
Result<void> hand_held_files(process::Command& command) {
  int next = 3;
  // Numbers start above those already promised to the child: with 3 and 5 taken, the next is 6.
  for (const auto& [child_fd, fd] : command.inherit) next = std::max(next, child_fd + 1);
  std::map<int, int> handed;  // our descriptor -> the child's
  for (auto& arg : command.args) {
    const auto fd = held_file_descriptor(arg);
    if (!fd) continue;
    // A descriptor named twice is handed over once, and both arguments get the same number.
    auto [at, added] = handed.try_emplace(*fd, next);
    if (added) {
      // The command gets a duplicate, so the caller's descriptor stays open; 3 as the minimum
      // keeps it off the standard streams.
      UniqueFd copy(::fcntl(*fd, F_DUPFD_CLOEXEC, 3));
      if (!copy.ok()) {
        return Error{"cannot hand FFmpeg its file: " + std::string(std::strerror(errno))};
      }
      command.pass(next++, std::move(copy));
    }
    arg = ffmpeg_file_argument(held_file_path(at->second));
  }
  return Ok{};
}

}  // namespace

Result<FfmpegRun> run_ffmpeg_job(process::Command command, FfmpegJob job,
                                 const FfmpegLimits& limits) {
  command.args.insert(command.args.end(), std::make_move_iterator(job.args.begin()),
                      std::make_move_iterator(job.args.end()));
  // Comes after the join, so that held files in the job's own arguments are rewritten as well.
  if (auto handed = hand_held_files(command); !handed) return Error{std::move(handed).error()};
  process::RunLimits run{.total = limits.total, .stall = limits.stall, .watched = job.outputs};
  // The smaller cap wins: a job's 10 s against a limit of 60 s gives 10 s, its 90 s gives 60 s.
  if (job.total && (!run.total || *job.total < *run.total)) run.total = job.total;
  auto finished = process::run_to_end(std::move(command), run, job.observe, job.observe_work);
  if (!finished) return Error{std::move(finished).error()};
  FfmpegRun ran{std::move(*finished), {}, std::move(run)};
  ran.error_output = to_valid_utf8(ran.finished.error_output);
  if (!ran.succeeded()) {
    std::error_code ignored;
    for (const auto& output : job.outputs) {
      // A held file is removed by whoever holds it, by its own name.
      if (!held_file_descriptor(ffmpeg_file_argument(output))) {
        // An output FFmpeg never created does not change the result.
        std::filesystem::remove(output, ignored);
      }
    }
  }
  return ran;
}

}  // namespace lumaquill::platform
