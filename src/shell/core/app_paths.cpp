/*
 * Joins the identifier to the XDG data and config homes, then places the log and webview folders
 * beneath the data folder.
 */
#include "shell/core/app_paths.h"

#include "platform/folders/base_folders.h"

namespace lumaquill::shell {

AppPaths AppPaths::for_identifier(std::string_view identifier) {
  AppPaths paths;
  paths.local_data = platform::xdg_data_home() / identifier;
  paths.config = platform::xdg_config_home() / identifier;
  paths.log = paths.local_data / "logs";
  paths.webview_data = paths.local_data / "webview";
  return paths;
}

}  // namespace lumaquill::shell
