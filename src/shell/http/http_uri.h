#pragma once

#include <glib.h>

#include <string>
#include <string_view>

#include "base/glib_ptr.h"
#include "base/result.h"

namespace lumaquill::shell {

// Parses an absolute URL the way libsoup does for its requests; the parser's message for text
// that is not one.
Result<GUriPtr> parse_http_uri(std::string_view text);

// Resolves a reference (a redirect's Location) against `base`; nothing when it does not parse.
GUriPtr resolve_http_uri(GUri* base, std::string_view reference);

// The port, or the scheme's default when the URL names none (-1 for unknown schemes).
int effective_port(GUri* uri);

std::string uri_text(GUri* uri);

}  // namespace lumaquill::shell
