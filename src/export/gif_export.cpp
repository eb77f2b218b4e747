#include "export/gif_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "base/decimal_text.h"
#include "base/utf8.h"
#include "export/ffmpeg_run.h"
#include "export/palette_file.h"
#include "platform/ffmpeg/ffmpeg_file.h"
#include "platform/ffmpeg/ffmpeg_job.h"

namespace lumaquill::exporting {
namespace {

namespace fs = std::filesystem;

struct Pass {
  int number;
  const char* failed;  // the text of a run that did not exit with status 0
};

// Runs one pass to its end, handing each output line to `on_line`. Only exit status 0 is a
// finished pass: a signal, an end without any status or a run stopped at its limit is its
// failure, and then what it wrote to `output` is removed.
Result<void> run_pass(const GifExportHost& host, const Pass& pass, std::vector<std::string> args,
                      const fs::path& output, platform::process::LineObserver on_line,
                      platform::process::WorkObserver on_work) {
  auto command = host.ffmpeg();
  if (!command) return Error{"FFmpeg not found: " + command.error()};
  auto ran = platform::run_ffmpeg_job(
      std::move(*command),
      {.args = std::move(args), .outputs = {output}, .observe = on_line, .observe_work = on_work});
  if (!ran) {
    return Error{"Failed to spawn FFmpeg (pass " + std::to_string(pass.number) +
                 "): " + ran.error()};
  }
  if (!ran->succeeded()) return Error{std::string(pass.failed) + ran->failure()};
  return Ok{};
}

std::string whole_seconds(float seconds) { return fixed_decimal(seconds, 0); }

}  // namespace

nlohmann::json export_progress(const char* phase, float percent, const std::string& message) {
  return {{"phase", phase}, {"progress", shortest_double(percent)}, {"message", message}};
}

Result<void> export_gif(const GifOptions& options, platform::OutputFile& output,
                        const GifExportHost& host) {
  host.console.out("[GIF Export] Starting: " + options.video_path + " -> " + options.output_path +
                   "\n");
  host.console.out(
      "  fps=" + std::to_string(options.fps) + ", width=" + std::to_string(options.width) +
      ", trim=" + debug_text(options.trim_start) + "-" + debug_text(options.trim_end) + "\n");
  struct stat st {};
  if (::stat(options.video_path.c_str(), &st) != 0) {
    return Error{"Video file not found: " + options.video_path};
  }
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  if (ec) return Error{"No temporary folder: " + ec.message()};
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  auto palette = PaletteFile::reserve(temp, ms);
  if (!palette) return Error{std::move(palette).error()};
  const std::string palette_path = palette->path().string();

  // The palette pass says nothing until it ends: how much of the video it has read is how far
  // it has come, told once it is a point more.
  const auto size = static_cast<std::uint64_t>(st.st_size);
  float shown = 0;
  const auto reading = [&](const platform::process::ChildWork& work) {
    const float percent = palette_progress(work.bytes_read, size);
    if (percent < shown + 1) return;
    shown = percent;
    host.progress(export_progress("compositing", percent, "Generating GIF..."));
  };
  if (auto made =
          run_pass(host, {1, "FFmpeg palette pass failed: "},
                   palette_pass_arguments(options, palette_path), palette->path(), {}, reading);
      !made) {
    return made;
  }
  host.console.out("[GIF Export] Palette generated, starting pass 2\n");
  host.progress(export_progress("compositing", encoding_progress(0, 0), "Generating GIF..."));

  // The GIF pass tells the time it has reached, against its input's length told first.
  std::optional<float> length;
  const auto on_line = [&](const std::string& bytes) {
    const std::string line = to_valid_utf8(bytes);
    if (!length) {
      if (const auto duration = parse_ffmpeg_duration(line)) {
        length = gif_length(options, *duration);
      }
    }
    const auto seconds = parse_ffmpeg_progress_time(line);
    // Before the first frame FFmpeg 5 reports a large negative time: no progress yet.
    if (!seconds || *seconds < 0) return;
    host.progress(export_progress("compositing", encoding_progress(*seconds, length.value_or(0)),
                                  "Encoding GIF: " + whole_seconds(*seconds) + "s"));
  };
  // FFmpeg writes the very file made for it, by its descriptor: nothing put at its name
  // meanwhile is followed.
  GifOptions writing = options;
  writing.output_path = platform::held_file_path(output.fd()).string();
  if (auto made =
          run_pass(host, {2, "FFmpeg GIF pass failed: "}, gif_pass_arguments(writing, palette_path),
                   writing.output_path, on_line, {});
      !made) {
    return made;
  }
  if (auto replaced = output.commit(); !replaced) {
    return Error{"Failed to write " + options.output_path + ": " + replaced.error()};
  }
  host.console.out("[GIF Export] Done: " + options.output_path + "\n");
  host.progress(export_progress("done", 100, "GIF export complete"));

  return Ok{};
}

}  // namespace lumaquill::exporting
