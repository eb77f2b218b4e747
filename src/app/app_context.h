#pragma once

#include <string>
#include <variant>

#include "shell/core/context.h"

#include "base/result.h"

namespace lumaquill {

shell::BuiltInConfig built_in_config();

// Builds the configuration, the package information and the icon around the UI's assets.
// An error text when a built-in value fails to parse.
Result<shell::AppContext> build_app_context(shell::EmbeddedAssetSet assets);

// The compiled-in UI.
shell::EmbeddedAssetSet embedded_asset_set();

}  // namespace lumaquill
