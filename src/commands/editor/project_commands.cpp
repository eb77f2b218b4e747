/*
 * Exposes project saving and asset pruning to the page as two command rows. Each row decodes the
 * named arguments into its struct, and its handler passes them to the editor function and turns
 * the result into the command's reply.
 */
#include "commands/editor/project_commands.h"

#include "editor/project_folder.h"

namespace lumaquill::commands::editor {

namespace ed = lumaquill::editor;

CommandRows project_commands() {
  return {
      command<SaveProjectArgs>(
          "save_project", CommandMode::Async,
          [](ArgReader& r, SaveProjectArgs& a) {
            r.arg("dir", a.dir, decode_text)
                .arg("media", a.media, decode_text_map)
                .arg("manifestName", a.manifest_name, decode_text)
                .arg("projectJson", a.project_json, decode_text);
          },
          [](CommandContext&, SaveProjectArgs a) -> CommandResult {
            return command_outcome(
                ed::save_project(a.dir, a.media, a.manifest_name, a.project_json),
                [](ed::SaveReport report) {
                  // Pairs whose first item is a string make the JSON library build an object here,
                  // not an array. The report comes by value so that both lists can be moved into
                  // it.
                  return nlohmann::json{{"copied", std::move(report.copied)},
                                        {"missing", std::move(report.missing)}};
                });
          }),
      command<PruneProjectAssetsArgs>(
          "prune_project_assets", CommandMode::Sync,
          [](ArgReader& r, PruneProjectAssetsArgs& a) {
            r.arg("dir", a.dir, decode_text).arg("keep", a.keep, decode_text_list);
          },
          [](CommandContext&, PruneProjectAssetsArgs a) -> CommandResult {
            return command_outcome(ed::prune_project_assets(a.dir, a.keep));
          }),
  };
}

}  // namespace lumaquill::commands::editor
