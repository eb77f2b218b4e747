/*
 * Wraps GLib's URI functions with one set of flags, so that absolute URLs and redirect references
 * are read alike.
 */
#include "shell/http/http_uri.h"

namespace lumaquill::shell {
namespace {

// libsoup's own flags for http(s) URLs, so that a URL checked here names what is requested.
constexpr GUriFlags kHttpFlags = static_cast<GUriFlags>(
    G_URI_FLAGS_HAS_PASSWORD | G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY |
    G_URI_FLAGS_ENCODED_FRAGMENT | G_URI_FLAGS_SCHEME_NORMALIZE);

}  // namespace

Result<GUriPtr> parse_http_uri(std::string_view text) {
  // GLib wants a zero-terminated string, which a string_view does not promise.
  const std::string s(text);
  GErrorPtr e;
  GUriPtr uri(g_uri_parse(s.c_str(), kHttpFlags, out(e)));
  if (!uri) return Error{e ? e->message : "invalid URL"};
  return uri;
}

GUriPtr resolve_http_uri(GUri* base, std::string_view reference) {
  const std::string s(reference);
  return GUriPtr(g_uri_parse_relative(base, s.c_str(), kHttpFlags, nullptr));
}

int effective_port(GUri* uri) {
  const int port = g_uri_get_port(uri);
  if (port > 0) return port;
  const std::string_view scheme = g_uri_get_scheme(uri);
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return -1;
}

std::string uri_text(GUri* uri) {
  const GCharPtr text(g_uri_to_string(uri));
  return text ? text.get() : "";
}

}  // namespace lumaquill::shell
