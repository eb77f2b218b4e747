#pragma once

#include <string>
#include <vector>

#include "commands/command.h"

namespace lumaquill {

struct SaveProjectArgs {
  std::string dir;
  TextMap media;
  std::string manifest_name;
  std::string project_json;
};
struct PruneProjectAssetsArgs {
  std::string dir;
  std::vector<std::string> keep;
};

namespace commands::editor {

// save_project ({copied, missing}: the asset names copied and those whose source was missing,
// once the manifest is written) and prune_project_assets (the names
// removed). The save runs on a worker: copying a long recording would hold every window.
CommandRows project_commands();

}  // namespace commands::editor
}  // namespace lumaquill
