#include "commands/export/gif_commands.h"

#include "commands/editor/ffmpeg_sidecar.h"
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
            const lumaquill::exporting::GifExportHost host{
                editor::ffmpeg_sidecar(context),
                [&context](const nlohmann::json& progress) {
                  context.emit_all("export-progress", progress);
                },
                standard_console()};
            if (auto made = lumaquill::exporting::export_gif(a, host); !made) {
              return command_error(std::move(made).error());
            }
            return command_ok();
          }),
  };
}

}  // namespace lumaquill::commands::exporting
