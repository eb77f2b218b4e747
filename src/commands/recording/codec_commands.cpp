/*
 * Answers which encoders a recording may use by running the recorder state's codec catalog against
 * the FFmpeg found for this call.
 */
#include "commands/recording/codec_commands.h"

#include "commands/ffmpeg_of.h"
#include "commands/recording/app_recorder_host.h"

namespace lumaquill::commands::recording {

CommandResult get_available_codecs(video::recorder::CodecCatalog& catalog,
                                   const platform::ProgramLookup& ffmpeg) {
  // A successful detection is turned into JSON by the given function; a failed one becomes the
  // command's error.
  return command_outcome(catalog.detect(ffmpeg), video::recorder::codec_options_json);
}

CommandRows codec_commands() {
  return {
      command<GetAvailableCodecsArgs>(
          "get_available_codecs", CommandMode::Async,
          [](ArgReader& r, GetAvailableCodecsArgs& a) { r.state(a.state); },
          [](CommandContext& context, GetAvailableCodecsArgs a) {
            return get_available_codecs(a.state->codecs(), ffmpeg_of(context));
          }),
  };
}

}  // namespace lumaquill::commands::recording
