#pragma once

#include <nlohmann/json.hpp>

#include <functional>

#include "base/console.h"
#include "base/result.h"
#include "export/gif_arguments.h"
#include "platform/files/path_policy.h"
#include "platform/programs/external_programs.h"

namespace lumaquill::exporting {

// What the export reports through: each "export-progress" payload, and its console lines.
struct GifExportHost {
  platform::ProgramLookup ffmpeg;
  std::function<void(const nlohmann::json& progress)> progress;
  Console& console;
};

// The {phase, progress, message} payload of one "export-progress" event.
nlohmann::json export_progress(const char* phase, float percent, const std::string& message);

// Makes the GIF in two FFmpeg passes: a palette into a file of its own in the temporary folder,
// then the frames mapped onto it. Only an exit status of 0 counts as a finished pass. The palette
// goes afterwards. FFmpeg writes `output`'s new file, which replaces the GIF only once both
// passes finished; after a failure it is removed with `output`.
Result<void> export_gif(const GifOptions& options, platform::OutputFile& output,
                        const GifExportHost& host);

}  // namespace lumaquill::exporting
