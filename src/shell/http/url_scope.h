#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumaquill::shell {

// URL patterns such as "https://lumaquill.app/*": a URL passes when its scheme, host and port
// equal a pattern's and its path matches the pattern's path ("*" matches any run of
// characters, "/" included). The query and fragment are not looked at. URLs carrying user
// information are refused whatever they name ("https://lumaquill.app@evil.com/" goes to
// evil.com). Parsing is the HTTP session's own (GLib's URI parser with libsoup's flags), so
// the host checked is the host connected to; host names compare in their ASCII (IDNA) form,
// without regard to case.
bool url_in_scope(std::string_view url, const std::vector<std::string>& patterns);

// The error text for a refused URL.
std::string scope_refusal(std::string_view url);

// The patterns with their scheme and authority replaced by `origin` ("https://localhost:8443"),
// their paths kept. The patterns unchanged when `origin` is not a bare http(s) origin.
std::vector<std::string> with_origin(const std::vector<std::string>& patterns,
                                     std::string_view origin);

}  // namespace lumaquill::shell
