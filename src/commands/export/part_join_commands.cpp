/*
 * Joins the parts of an export into one video and then removes them. The output path and the parts
 * are judged before anything is written, and a file that the run's record of temporary videos does
 * not hold is refused. FFmpeg then writes through open descriptors, the output is committed and
 * recorded as made here, and the parts go last, so an error up to the commit leaves them in place.
 */
#include "commands/export/part_join_commands.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/logging.h"
#include "commands/export/temporary_videos.h"
#include "commands/ffmpeg_of.h"
#include "commands/path_args.h"
#include "export/part_join.h"

namespace lumaquill::commands::exporting {
namespace {

using lumaquill::exporting::TemporaryVideos;

auto log() { return logger("lumaquill_lib::export"); }

// A part as judged: the file that is removed once joined, and the same file held for reading.
struct Part {
  platform::RemovableFile file;
  platform::InputFile input;
};

// Device and inode together identify a file whatever path led to it. A failed fstat counts as a
// different file, which makes the caller refuse.
bool same_file(int fd, const platform::RemovableFile& file) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_dev == file.device() && st.st_ino == file.inode();
}

// Opens the path twice, once for removal and once for reading, then checks that both reached the
// same file; without that, a swap in between could join one file and delete another. The record is
// asked before the file is opened for reading.
Result<Part> judged_part(TemporaryVideos& videos, const std::string& path) {
  auto there = temporary_video_at(path);
  if (!there) return Error{std::move(there).error()};
  if (auto* refusal = std::get_if<platform::PathRefusal>(&*there)) {
    if (refusal->kind == platform::PathRefusal::Kind::Missing) {
      return Error{"A part of the export is missing: " + path};
    }
    return Error{std::move(refusal->text)};
  }
  auto& file = std::get<platform::RemovableFile>(*there);
  if (!videos.holds(file)) return Error{not_made_here(path)};
  auto input = media_input(file.path().string());
  if (!input) return Error{std::move(input).error()};
  if (!same_file(input->fd.get(), file)) {
    return Error{"A part of the export changed while it was judged: " + path};
  }
  return Part{std::move(file), std::move(*input)};
}

// Case is ignored, so "Clip.WEBM" yields ".webm" and matches. The lambda takes unsigned char
// because tolower is undefined for negative values other than EOF.
bool is_webm(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".webm";
}

CommandResult join_export_parts(CommandContext& context, const JoinExportPartsArgs& a) {
  TemporaryVideos& videos = temporary_videos(context);
  if (a.parts.empty()) return command_error("No parts to join");
  if (a.parts.size() > lumaquill::exporting::kMostJoinedParts) {
    return command_error("At most " + std::to_string(lumaquill::exporting::kMostJoinedParts) +
                         " parts can be joined");
  }
  // The joined video: made new, or in the place of an earlier one this program made.
  auto there = temporary_video_at(a.output_path);
  if (!there) return command_error(std::move(there).error());
  std::optional<platform::RemovableFile> earlier;
  if (auto* refusal = std::get_if<platform::PathRefusal>(&*there)) {
    // Missing is the one refusal that lets the join go on: the output is then made new and there
    // is no earlier video.
    if (refusal->kind != platform::PathRefusal::Kind::Missing) {
      return command_error(std::move(refusal->text));
    }
  } else {
    auto& file = std::get<platform::RemovableFile>(*there);
    if (!videos.holds(file)) return command_error(not_made_here(a.output_path));
    earlier = std::move(file);
  }
  std::vector<Part> parts;
  for (const auto& path : a.parts) {
    auto part = judged_part(videos, path);
    if (!part) return command_error(std::move(part).error());
    // Compares identity, not text, so two spellings or hard links of one file count as a repeat.
    const bool twice = std::any_of(parts.begin(), parts.end(), [&](const Part& p) {
      return p.file.device() == part->file.device() && p.file.inode() == part->file.inode();
    });
    if (twice) return command_error("A part of the export is named twice: " + path);
    parts.push_back(std::move(*part));
  }

  // A part that is the same file as the earlier output would be both read and replaced, so it is
  // refused before the output is created.
  if (earlier) {
    for (const auto& part : parts) {
      if (part.file.device() == earlier->device() && part.file.inode() == earlier->inode()) {
        return command_error("The joined video would take the place of its part " + a.output_path);
      }
    }
  }
  constexpr std::string_view kVideo[] = {".mp4", ".webm"};
  auto output = platform::as_result(
      platform::create_output(platform::command_path_scope(), a.output_path, kVideo, true));
  if (!output) return command_error(std::move(output).error());

  // The join borrows raw descriptors, so the parts and the output must stay alive until join_parts
  // returns. The muxer follows the judged target's extension, either .webm or .mp4.
  lumaquill::exporting::PartJoin join;
  for (const auto& part : parts)
    join.parts.push_back({part.file.path().string(), part.input.fd.get()});
  join.output_fd = output->fd();
  join.muxer = is_webm(output->target()) ? "webm" : "mp4";
  if (auto joined = lumaquill::exporting::join_parts(ffmpeg_of(context), join); !joined) {
    return command_error(std::move(joined).error());
  }
  // The identity is read from the open descriptor before the commit, so a failure here ends the
  // command with the earlier video and the parts still there.
  struct stat st {};
  if (::fstat(output->fd(), &st) != 0) {
    return command_error("Failed to write " + a.output_path + ": " +
                         std::system_category().message(errno));
  }
  if (earlier) videos.remove_if_made_here(*earlier);
  if (auto committed = output->commit(); !committed) {
    return command_error("Failed to write " + a.output_path + ": " + committed.error());
  }
  // Recorded after the commit, so a failed commit leaves no entry; with the entry, a later command
  // can recognise the joined video as made here.
  videos.add({st.st_dev, st.st_ino, output->target()});
  // Only the files judged go, and only while they are still the ones made for this export.
  for (const auto& part : parts) {
    const auto removed = videos.remove_if_made_here(part.file);
    // An empty result means the file is not on record, and ENOENT means it is already gone. Other
    // errors are logged without failing the command, because the joined video is complete.
    if (removed && *removed != 0 && *removed != ENOENT) {
      log()->warn("[Export] Joined, but the part {} could not be removed: {}",
                  part.file.path().string(), std::system_category().message(*removed));
    }
  }
  return command_ok();
}

}  // namespace

CommandRows part_join_commands() {
  return {
      command<JoinExportPartsArgs>(
          "join_export_parts", CommandMode::Job,
          [](ArgReader& r, JoinExportPartsArgs& a) {
            r.arg("parts", a.parts, decode_text_list).arg("outputPath", a.output_path, decode_text);
          },
          [](CommandContext& context, JoinExportPartsArgs a) {
            return join_export_parts(context, a);
          }),
  };
}

}  // namespace lumaquill::commands::exporting
