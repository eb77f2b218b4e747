#include "commands/export/gif_commands.h"

#include "commands/editor/ffmpeg_sidecar.h"
#include "commands/path_args.h"
#include "export/gif_export.h"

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
            auto output = platform::as_result(platform::create_output(
                platform::command_path_scope(), a.output_path, kGif, /*may_replace=*/true));
            if (!output) return command_error(std::move(output).error());
            a.video_path = video->path.string();
            a.output_path = output->target().string();
            const lumaquill::exporting::GifExportHost host{
                editor::ffmpeg_sidecar(context),
                [&context](const nlohmann::json& progress) {
                  context.emit_all("export-progress", progress);
                },
                standard_console()};
            if (auto made = lumaquill::exporting::export_gif(a, *output, host); !made) {
              return command_error(std::move(made).error());
            }
            return command_ok();
          }),
  };
}

}  // namespace lumaquill::commands::exporting
