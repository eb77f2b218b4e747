#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/web/embedded_asset_set.h"

namespace lumaquill::shell {

// What the app protocol answers for one request.
struct AppResponse {
  int status = 200;  // 200, or 404 when not even index.html exists
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Security-Policy on HTML
  std::vector<std::uint8_t> body;
  std::string resolved_key;  // the table key that answered, for logs and tests
};

// Percent-decodes a URL path (no query), replacing invalid UTF-8 by U+FFFD.
std::string percent_decode_path(std::string_view path);

// Content type of a served file: ".svg" by name, then file signatures, then the extension.
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes);

// Adds the page's hash sources to the configured policy (script hashes to script-src, style
// hashes to style-src, making sure "'self'" stands there); directives keep their order.
std::string compose_policy(std::string_view configured_policy,
                           const std::vector<HashSource>& hashes);

// The policy with `source` added to `directive` (made, with "'self'", when it is missing).
std::string add_policy_source(std::string_view policy, std::string_view directive,
                              std::string_view source);

// Resolves a request path against the assets with the fallbacks (".html", "/index.html",
// "index.html") and builds the response; `policy` empty means no policy header.
AppResponse serve_app_request(const EmbeddedAssetSet& assets, std::string_view configured_policy,
                              std::string_view url_path);

}  // namespace lumaquill::shell
