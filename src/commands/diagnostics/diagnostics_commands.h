#pragma once

#include "commands/command.h"

namespace lumaquill {

struct GetHwidArgs {};
struct BuildDiagnosticsReportArgs {};
struct OpenLogFolderArgs {};

namespace commands::diagnostics {

// The support commands: machine identifier, diagnostics report, log folder.
CommandRows diagnostics_commands();

}  // namespace commands::diagnostics
}  // namespace lumaquill
