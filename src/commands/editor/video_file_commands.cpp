/*
 * Answers the page's questions about a recording's files and deletes them on request. The video
 * and audio handlers open the path first, keep the opened input in a HeldInputs while ffmpeg works
 * on it, and pass a failure through held.named before it becomes the reply. Video info and
 * thumbnails share one VideoProbeCache from the managed state. Tracking data is read without
 * ffmpeg, and a missing tracking file falls back to the part an interrupted recording left.
 */
#include "commands/editor/video_file_commands.h"

#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/unique_fd.h"
#include "commands/ffmpeg_of.h"
#include "commands/path_args.h"
#include "editor/audio_peaks.h"
#include "editor/recording_deletion.h"
#include "editor/tracking_data.h"
#include "editor/video_probe.h"
#include "editor/video_probe_cache.h"
#include "editor/video_thumbnails.h"
#include "platform/files/regular_file.h"
#include "tracking/tracking_recovery.h"

namespace lumaquill::commands::editor {

namespace ed = lumaquill::editor;

namespace {

// The text handed to the tracking reader as a file of its own, in memory.
Result<UniqueFd> memory_file(std::string_view text) {
  // The memory file has no path on disk and is freed when its last descriptor closes, so the early
  // returns below need no cleanup.
  UniqueFd fd(::memfd_create("tracking", MFD_CLOEXEC));
  if (!fd.ok()) return Error{std::system_category().message(errno)};
  while (!text.empty()) {
    const ssize_t n = ::write(fd.get(), text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno and would repeat forever, so it is reported as EIO. The
    // EINTR test comes first because an interrupted write is simply tried again.
    if (n <= 0) return Error{std::system_category().message(n < 0 ? errno : EIO)};
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  // Writing left the offset at the end, where a reader would find nothing; the caller gets the
  // descriptor set back to the first byte.
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) return Error{std::system_category().message(errno)};
  return fd;
}

// A program killed while it recorded left the tracking file as "<name>.part" (closed whole at
// the next recording start in its folder): read as it stands, up to its last whole event,
// through the same reader and bounds as a whole file. Nothing when there is no such part.
std::optional<Result<nlohmann::json>> read_left_tracking_part(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  // Only names shaped like tracking_1.json qualify, so a missing file of another name does not
  // make this look for a .part beside it.
  if (!name.starts_with("tracking_") || !name.ends_with(".json")) return std::nullopt;
  auto part =
      platform::open_input(platform::command_path_scope(), path + ".part", ed::kMaxTrackingFile);
  const auto* file = std::get_if<platform::InputFile>(&part);
  // A part that cannot be opened, read or cut to whole events counts as no part, and the caller
  // then reports the original file as missing.
  if (file == nullptr) return std::nullopt;
  auto prefix = platform::read_regular_file<std::string>(file->fd.get(), ed::kMaxTrackingFile);
  if (!prefix) return std::nullopt;
  const auto whole = tracking::whole_tracking_text(*prefix);
  if (!whole) return std::nullopt;
  auto memory = memory_file(*whole);
  // From here on a usable part exists, so a failure is returned as an error inside the optional
  // instead of as nothing.
  if (!memory)
    return Result<nlohmann::json>(Error{"Failed to read tracking file: " + memory.error()});
  // `memory` owns the descriptor until this function returns, so it stays open for the whole read.
  return ed::read_tracking_data(memory->get());
}

// The table's values as little-endian 32-bit floats: bytes for the page, never numbers.
nlohmann::json peaks_json(const ed::AudioPeaks& table) {
  // Four bytes for each value: 3 peaks give 12 bytes, and a peak of 1.0 is stored as 00 00 80 3f.
  // The assertion below lets the plain copy serve as the little-endian form.
  std::vector<std::uint8_t> bytes(table.peaks.size() * sizeof(float));
  static_assert(std::endian::native == std::endian::little);
  std::memcpy(bytes.data(), table.peaks.data(), bytes.size());
  return {{"duration", table.duration}, {"peaks", bytes_result(std::move(bytes))}};
}

}  // namespace

CommandRows video_file_commands() {
  return {
      command<GetVideoInfoArgs>(
          "get_video_info", CommandMode::Job,
          [](ArgReader& r, GetVideoInfoArgs& a) { r.arg("path", a.path, decode_text); },
          [](CommandContext& context, GetVideoInfoArgs a) -> CommandResult {
            auto video = video_input(a.path);
            if (!video) return command_error(std::move(video).error());
            // The number is taken before the input is moved into `held`. The probe gets both the
            // path text that hold returns and this descriptor.
            const int fd = video->fd.get();
            // Declared outside the probe call so that the input stays held until the error, if
            // there is one, has gone through held.named.
            HeldInputs held;
            auto info =
                ed::probe_video_info_cached(context.state().get<ed::VideoProbeCache>().get(),
                                            ffmpeg_of(context), held.hold(std::move(*video)), fd);
            if (!info) return command_error(held.named(std::move(info).error()));
            return command_ok(ed::to_json(*info));
          }),
      command<GetVideoThumbnailsArgs>(
          "get_video_thumbnails", CommandMode::Job,
          [](ArgReader& r, GetVideoThumbnailsArgs& a) {
            r.arg("path", a.path, decode_text)
                .arg("count", a.count, decode_u32)
                .arg("thumbWidth", a.thumb_width, decode_optional_u32);
          },
          [](CommandContext& context, GetVideoThumbnailsArgs a) -> CommandResult {
            auto video = video_input(a.path);
            if (!video) return command_error(std::move(video).error());
            const int fd = video->fd.get();
            const auto ffmpeg = ffmpeg_of(context);
            // Kept in a local because the lambda below uses it by reference. The lambda also
            // refers to `ffmpeg` and `fd`, so it must not be called after this handler returns.
            const auto cache = context.state().get<ed::VideoProbeCache>();
            HeldInputs held;
            auto thumbnails = ed::make_video_thumbnails(
                ffmpeg, held.hold(std::move(*video)), a.count, a.thumb_width,
                [&](const std::string& path) {
                  // Probing goes through the same cache as get_video_info, so a video already
                  // probed there need not be probed again for its thumbnails.
                  return ed::probe_video_info_cached(cache.get(), ffmpeg, path, fd);
                });
            if (!thumbnails) return command_error(held.named(std::move(thumbnails).error()));
            // Starts as an explicit array so that an empty set of thumbnails is sent as [] and not
            // as null.
            nlohmann::json list = nlohmann::json::array();
            for (const auto& t : *thumbnails) list.push_back(ed::to_json(t));
            return command_ok(std::move(list));
          }),
      command<GetAudioPeaksArgs>(
          "get_audio_peaks", CommandMode::Job,
          [](ArgReader& r, GetAudioPeaksArgs& a) { r.arg("path", a.path, decode_text); },
          [](CommandContext& context, GetAudioPeaksArgs a) -> CommandResult {
            auto sound = media_input(a.path);
            if (!sound) return command_error(std::move(sound).error());
            HeldInputs held;
            auto table = ed::make_audio_peaks(ffmpeg_of(context), held.hold(std::move(*sound)));
            if (!table) return command_error(held.named(std::move(table).error()));
            return command_ok(peaks_json(*table));
          }),
      command<ReadTrackingDataArgs>(
          "read_tracking_data", CommandMode::Async,
          [](ArgReader& r, ReadTrackingDataArgs& a) { r.arg("path", a.path, decode_text); },
          [](CommandContext&, ReadTrackingDataArgs a) -> CommandResult {
            auto file =
                platform::open_input(platform::command_path_scope(), a.path, ed::kMaxTrackingFile);
            if (auto* r = std::get_if<platform::PathRefusal>(&file)) {
              // Only a missing file leads to the part. Any other refusal, such as a path outside
              // the scope, is reported at once, so the fallback cannot be used to get round it.
              if (r->kind == platform::PathRefusal::Kind::Missing) {
                if (auto part = read_left_tracking_part(a.path)) {
                  return command_outcome(std::move(*part));
                }
              }
              return command_error("Failed to read tracking file: " + r->text);
            }
            // The variant holds an opened file here, since a refusal has returned above, and
            // `file` keeps it open during the read.
            return command_outcome(
                ed::read_tracking_data(std::get<platform::InputFile>(file).fd.get()));
          }),
      command<DeleteVideoFilesArgs>(
          "delete_video_files", CommandMode::Async,
          [](ArgReader& r, DeleteVideoFilesArgs& a) {
            r.arg("videoPath", a.video_path, decode_text)
                .arg("audioSystemPath", a.audio_system_path, decode_text)
                .arg("audioMicPath", a.audio_mic_path, decode_text)
                .arg("trackingPath", a.tracking_path, decode_text);
          },
          [](CommandContext&, DeleteVideoFilesArgs a) -> CommandResult {
            // The four paths are matched by position alone: video, system audio, microphone,
            // tracking. They are all text, so swapping two would still compile.
            const ed::RecordingFiles files{a.video_path, a.audio_system_path, a.audio_mic_path,
                                           a.tracking_path};
            return command_outcome(ed::delete_recording_files(platform::command_path_scope(), files,
                                                              standard_console()));
          }),
  };
}

}  // namespace lumaquill::commands::editor
