/*
 * Assembles what the shell needs to start: built_in_config() gathers the fixed settings, and
 * build_app_context() adds the parsed version, the UI assets passed in, the permission table and
 * the icon. The version is the one step that can fail.
 */
#include "app/app_context.h"

#include <algorithm>

#include "app/content_security_policy.h"
#include "app/generated_assets.h"
#include "app/permission_table.h"
#include "app/window_table.h"
#include "platform/files/protected_paths.h"

namespace lumaquill {

shell::BuiltInConfig built_in_config() {
  shell::BuiltInConfig config;
  config.product_name = "Lumaquill";
  config.version = LUMAQUILL_VERSION;
  config.identifier = "com.lumaquill.app";
  config.windows = window_table();
  config.security.content_security_policy = content_security_policy();
  config.security.dangerous_disable_asset_csp_modification = false;
  config.security.asset_protocol_scope = {"**"};
  // The allow pattern above matches broadly, so these denials carry the restriction;
  // permission_table() denies the same patterns to the file commands.
  config.security.asset_protocol_deny = platform::protected_path_patterns();
  return config;
}

Result<shell::AppContext> build_app_context(shell::EmbeddedAssetSet assets) {
  shell::AppContext context;
  context.config = built_in_config();
  const auto version = shell::SemanticVersion::parse(context.config.version);
  if (!version) return Error{"invalid version text " + context.config.version};
  context.package_info = {
      .name = "Lumaquill",
      .version = *version,
  };
  context.assets = std::move(assets);
  context.permissions = permission_table();
  const auto icon = generated::default_icon_rgba();
  // The source is 4096 bytes, 32 x 32 pixels of 4 bytes, so the destination must hold at least
  // that many.
  std::copy(icon.begin(), icon.end(), context.default_window_icon.begin());
  return context;
}

shell::EmbeddedAssetSet embedded_asset_set() {
  return shell::EmbeddedAssetSet(generated::asset_files(), generated::every_page_hashes(),
                                 generated::per_page_hashes());
}

}  // namespace lumaquill
