#pragma once

#include <functional>

#include "base/result.h"
#include "platform/process/child_process.h"

namespace lumaquill::editor {

// A fresh command for the program's FFmpeg, to add arguments to, or the lookup's error text.
using FfmpegLookup = std::function<Result<platform::process::Command>()>;

}  // namespace lumaquill::editor
