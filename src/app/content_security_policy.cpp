#include "app/content_security_policy.h"

#include <string_view>
#include <vector>

#include "shell/web/protocols.h"

namespace lumaquill {

std::string content_security_policy() {
  using shell::kAssetOrigin;
  using shell::kIpcOrigin;
  struct Directive {
    std::string_view name;
    std::vector<std::string_view> sources;
  };
  const Directive directives[] = {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "asset:", kAssetOrigin, "data:", "blob:"}},
      // Media elements load local files from the shell's loopback media server, whose origin
      // (its port is the system's choice at each start) is added when a page is served.
      {"media-src", {"'self'", "asset:", kAssetOrigin, "blob:"}},
      {"font-src", {"'self'", "data:"}},
      {"connect-src", {"'self'", "blob:", "data:", "ipc:", kIpcOrigin, "asset:", kAssetOrigin}},
      {"worker-src", {"'self'", "blob:"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'self'"}},
      {"frame-ancestors", {"'none'"}},
  };
  std::string policy;
  for (const auto& [name, sources] : directives) {
    if (!policy.empty()) policy += "; ";
    policy += name;
    for (std::string_view source : sources) {
      policy += ' ';
      policy += source;
    }
  }
  return policy;
}

}  // namespace lumaquill
