#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "shell/web/embedded_asset_set.h"

// Defined by the source the build generates from the web UI (tools/embed_assets.cpp).
namespace lumaquill::generated {

// Every file of the UI build, sorted by key; the streams live in static storage.
std::span<const shell::EmbeddedAsset> asset_files();
// The policy sources every page gets: the hash of the module script index.html loads.
std::vector<shell::HashSource> every_page_hashes();
// Each page's own policy sources.
std::vector<shell::PagePolicyHashes> per_page_hashes();
// The window icon used when none is configured: 32x32 straight-alpha RGBA, rows from the top.
std::span<const std::uint8_t, 4096> default_icon_rgba();

}  // namespace lumaquill::generated
