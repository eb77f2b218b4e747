#pragma once

#include <string_view>

namespace lumaquill::editor {

// Whether `name` is a plain file name inside the project folder: not empty, no "/", "\" or
// "..", not absolute.
bool is_safe_asset_name(std::string_view name);

// A safe name that ends in ".lqp" (any letter case), as the manifest's must.
bool is_safe_manifest_name(std::string_view name);

// What the prune does with a file the keep list does not hold.
enum class PruneRule {
  Protected,  // the voice-over and card mixes, manifests
  Deletable,  // a name of the shape the editor generates for its media
  Other,      // anything else, such as the user's own files
};
PruneRule prune_rule(std::string_view name);

}  // namespace lumaquill::editor
