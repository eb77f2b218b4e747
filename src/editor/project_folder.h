#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/result.h"

namespace lumaquill::editor {

// What a save did with its media map: the asset names it copied, and those whose source was
// missing or unreadable (skipped; the manifest still names them). A name already in place is in
// neither list.
struct SaveReport {
  std::vector<std::string> copied;
  std::vector<std::string> missing;
};

// Makes the project folder `dir` (absolute, with its parents, at most 64 names deep; a protected
// folder is refused), copies each media source into it under its asset name and writes the
// manifest last; a source in a protected folder is refused too. A source that is already its own
// target is not copied again; a missing source is skipped. Every file is written beside its target
// and renamed over it, so a link at a target is replaced, never followed.
Result<SaveReport> save_project(const std::string& dir,
                                const std::map<std::string, std::string>& media,
                                const std::string& manifest_name, const std::string& project_json);

// Removes the editor's generated media files in `dir` that `keep` does not name (exactly),
// leaving protected names, the user's own files and subfolders. Only in a project's folder: one
// that holds a manifest of ours (a JSON object whose "app" is "Lumaquill"), and is no protected
// folder. The names removed, as
// on disk.
Result<std::vector<std::string>> prune_project_assets(const std::string& dir,
                                                      const std::vector<std::string>& keep);

}  // namespace lumaquill::editor
