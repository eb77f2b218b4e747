#pragma once

#include <string>
#include <vector>

#include "commands/command.h"

namespace lumaquill {

struct JoinExportPartsArgs {
  std::vector<std::string> parts;
  std::string output_path;
};

namespace commands::exporting {

// join_export_parts: null once the parts, each a temporary video this program made for an
// export in this run, are copied one after the other into the temporary video at `outputPath`
// (made new here, and the export's own from then on) and removed. A part missing, not made
// here or unlike the first is refused, and nothing is removed.
CommandRows part_join_commands();

}  // namespace commands::exporting
}  // namespace lumaquill
