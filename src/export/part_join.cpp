#include "export/part_join.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

#include "base/decimal_text.h"
#include "base/unique_fd.h"
#include "editor/probe_parse.h"
#include "platform/ffmpeg/ffmpeg_file.h"
#include "platform/ffmpeg/ffmpeg_job.h"

namespace lumaquill::exporting {
namespace {

// Describing a few files takes FFmpeg a moment; parts it cannot describe in this time it
// cannot read.
constexpr std::chrono::seconds kDescribeLimit{60};

std::string system_text(int error) { return std::strerror(error); }

// FFmpeg's description of its inputs, one text per "Input #N" section.
std::vector<std::string_view> input_sections(std::string_view text) {
  std::vector<std::string_view> sections;
  constexpr std::string_view kInput = "Input #";
  for (auto at = text.find(kInput); at != std::string_view::npos;) {
    const auto next = text.find(kInput, at + kInput.size());
    sections.push_back(text.substr(at, next == std::string_view::npos ? text.npos : next - at));
    at = next;
  }
  return sections;
}

Result<void> check_parts(platform::process::Command command, const PartJoin& join) {
  std::vector<std::string> args{"-hide_banner"};
  for (const auto& part : join.parts) {
    args.insert(args.end(),
                {"-i", platform::ffmpeg_file_argument(platform::held_file_path(part.fd))});
  }
  // No output is named, so FFmpeg complains and exits non-zero: its status says nothing here.
  auto ran = platform::run_ffmpeg_job(std::move(command), {.args = args, .total = kDescribeLimit});
  if (!ran) return Error{"Failed to run FFmpeg: " + std::move(ran).error()};
  if (ran->finished.stalled || ran->finished.timed_out) {
    return Error{"The export's parts could not be read: " + ran->failure()};
  }
  const auto sections = input_sections(ran->error_output);
  std::string first;
  for (std::size_t i = 0; i < join.parts.size(); ++i) {
    const std::string& path = join.parts[i].path;
    const std::string words = i < sections.size() ? video_stream_words(sections[i]) : "";
    if (words.empty()) return Error{"A part of the export holds no video: " + path};
    if (i == 0) {
      first = words;
    } else if (words != first) {
      return Error{"A part of the export does not match the first: " + path + " is " + words +
                   ", the first " + first};
    }
  }
  return Ok{};
}

// The concat demuxer's list, naming part i as the child's descriptor 3 + i, in a memory file.
Result<UniqueFd> part_list(std::size_t count) {
  std::string list = "ffconcat version 1.0\n";
  for (std::size_t i = 0; i < count; ++i) {
    list += "file 'file:" + platform::held_file_path(3 + static_cast<int>(i)).string() + "'\n";
  }
  UniqueFd fd(::memfd_create("lumaquill-export-parts", MFD_CLOEXEC));
  if (!fd.ok()) return Error{"Cannot list the export's parts: " + system_text(errno)};
  for (std::size_t written = 0; written < list.size();) {
    const auto n = ::write(fd.get(), list.data() + written, list.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Error{"Cannot list the export's parts: " + system_text(errno)};
    written += static_cast<std::size_t>(n);
  }
  return fd;
}

}  // namespace

std::string video_stream_words(std::string_view description) {
  constexpr std::string_view kVideo = ": Video: ";
  const auto at = description.find(kVideo);
  if (at == std::string_view::npos) return {};
  std::string_view codec = description.substr(at + kVideo.size());
  codec = codec.substr(0, codec.find_first_of(" ,(\r\n"));
  const auto size = editor::parse_video_resolution(description);
  const auto fps = editor::parse_video_fps(description);
  std::string words(codec);
  if (size) words += " " + std::to_string(size->first) + "x" + std::to_string(size->second);
  if (fps) words += " " + shortest_decimal(*fps) + " fps";
  return words;
}

Result<void> join_parts(const platform::ProgramLookup& ffmpeg, const PartJoin& join) {
  if (join.parts.empty()) return Error{"No parts to join"};
  if (join.parts.size() > kMostJoinedParts) {
    return Error{"At most " + std::to_string(kMostJoinedParts) + " parts can be joined"};
  }
  if (join.output_fd < 0) return Error{"No output file to join the parts into"};

  auto list = part_list(join.parts.size());
  if (!list) return Error{std::move(list).error()};
  auto describe = ffmpeg();
  if (!describe) return Error{std::move(describe).error()};
  auto command = ffmpeg();
  if (!command) return Error{std::move(command).error()};
  for (std::size_t i = 0; i < join.parts.size(); ++i) {
    UniqueFd copy(::fcntl(join.parts[i].fd, F_DUPFD_CLOEXEC, 3));
    if (!copy.ok()) return Error{"Cannot hand FFmpeg a part: " + system_text(errno)};
    command->pass(3 + static_cast<int>(i), std::move(copy));
  }
  const auto output = platform::held_file_path(join.output_fd);
  // The list names nothing but files (the parts' descriptors): no other protocol is opened.
  std::vector<std::string> args{
      "-hide_banner",
      "-nostdin",
      "-f",
      "concat",
      "-safe",
      "0",
      "-protocol_whitelist",
      "file",
      "-i",
      platform::ffmpeg_file_argument(platform::held_file_path(list->get())),
      "-map",
      "0:v",
      "-c",
      "copy",
      "-y",
      "-f",
      join.muxer,
      platform::ffmpeg_file_argument(output)};
  // The parts are described while they are copied (a fragmented part is read through for its
  // description, as long again as its copy): a part that does not match fails the join, and the
  // copy made meanwhile is never committed.
  Result<void> checked = Ok{};
  std::jthread checker([&checked, &join, describe = std::move(*describe)]() mutable {
    pthread_setname_np(pthread_self(), "lq-part-check");
    checked = check_parts(std::move(describe), join);
  });
  auto ran = platform::run_ffmpeg_job(std::move(*command), {.args = args, .outputs = {output}});
  checker.join();
  if (!checked) return checked;
  if (!ran) return Error{"Failed to run FFmpeg: " + std::move(ran).error()};
  if (!ran->succeeded())
    return Error{"FFmpeg failed to join the export's parts: " + ran->failure()};
  return Ok{};
}

}  // namespace lumaquill::exporting
