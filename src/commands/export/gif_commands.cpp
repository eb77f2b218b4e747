/*
 * Registers one job command that turns a video into a GIF. The video is judged and opened first,
 * then the output is created, then the source is checked for being an export's own temporary
 * video, and after that the encoder runs on the held descriptor. Such a source is removed once the
 * GIF has been made, while a failure at an earlier step returns its error and leaves the source in
 * place.
 */
#include "commands/export/gif_commands.h"

#include "commands/export/temporary_videos.h"
#include "commands/ffmpeg_of.h"
#include "commands/path_args.h"
#include "export/gif_export.h"

#include <optional>
#include <system_error>

namespace lumaquill::commands::exporting {

CommandRows gif_commands() {
  return {
      command<ExportVideoAsGifArgs>(
          "export_video_as_gif", CommandMode::Job,
          [](ArgReader& r, ExportVideoAsGifArgs& a) {
            r.arg("videoPath", a.video_path, decode_text)
                .arg("outputPath", a.output_path, decode_text)
                .arg("fps", a.fps, decode_u32)
                .arg("width", a.width, decode_u32)
                .arg("trimStart", a.trim_start, decode_optional_number)
                .arg("trimEnd", a.trim_end, decode_optional_number);
          },
          [](CommandContext& context, ExportVideoAsGifArgs a) -> CommandResult {
            auto video = video_input(a.video_path);
            if (!video) return command_error(std::move(video).error());
            constexpr std::string_view kGif[] = {".gif"};
            const platform::PathScope scope = platform::command_path_scope();
            auto output = platform::as_result(
                platform::create_output(scope, a.output_path, kGif, /*may_replace=*/true));
            if (!output) return command_error(std::move(output).error());
            // From here on the options carry the judged target, and the temporary check below
            // works with that spelling, not the one the caller sent.
            a.output_path = output->target().string();
            // The export's own temporary video goes once the GIF is made: judged now, so that
            // only the file read is removed.
            std::optional<platform::RemovableFile> temporary;
            // This has to come before the video is handed to the held inputs: the move takes its
            // path away, and the option then becomes a descriptor name that no longer tells where
            // the file lies.
            if (lumaquill::exporting::is_temporary_gif_input(video->path.string(), a.output_path)) {
              auto removable =
                  platform::as_result(platform::open_for_removal(scope, video->path.string()));
              if (!removable) return command_error(std::move(removable).error());
              temporary = std::move(*removable);
            }
            HeldInputs held;
            a.video_path = held.hold(std::move(*video));
            Console& console = standard_console();
            const lumaquill::exporting::GifExportHost host{
                ffmpeg_of(context),
                [&context](const nlohmann::json& progress) {
                  context.emit_all("export-progress", progress);
                },
                console};
            // The encoder was given a descriptor name, so the held inputs put the real path back
            // into its error text.
            if (auto made = lumaquill::exporting::export_gif(a, *output, host); !made) {
              return command_error(held.named(std::move(made).error()));
            }
            // Only a temporary video this program made for an export in this run goes.
            const auto removed = temporary
                                     ? temporary_videos(context).remove_if_made_here(*temporary)
                                     : std::nullopt;
            // An empty result means the file was kept as not made here; a value is the system
            // error of the removal, 0 for success. None of these outcomes fails the command, since
            // the GIF is already made.
            if (temporary && !removed) {
              console.out("[GIF Export] Kept " + temporary->path().string() +
                          ": it was not made by this program for an export\n");
            } else if (removed) {
              if (const int failed = *removed; failed == 0) {
                console.out("[GIF Export] Removed temp MP4: " + temporary->path().string() + "\n");
              } else {
                console.out("[GIF Export] Failed to remove temp MP4: " +
                            std::system_category().message(failed) + "\n");
              }
            }
            return command_ok();
          }),
  };
}

}  // namespace lumaquill::commands::exporting
