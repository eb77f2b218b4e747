/*
 * Decides whether a URL falls within a list of patterns. URL and pattern are both taken apart by
 * parts_of and compared part by part, so a host cannot match merely because its text appears
 * somewhere in the URL. with_origin works on the pattern text instead and only swaps what stands
 * before the path.
 */
#include "shell/http/url_scope.h"

#include <glib.h>

#include <optional>

#include "base/glib_ptr.h"
#include "shell/http/http_uri.h"

namespace lumaquill::shell {
namespace {

struct Parts {
  std::string scheme;
  std::string host;  // ASCII, lower case
  int port = -1;
  std::string path;
  bool has_userinfo = false;
};

std::optional<Parts> parts_of(std::string_view text) {
  auto parsed = parse_http_uri(text);
  if (!parsed) return std::nullopt;
  GUri* uri = parsed->get();
  const char* host = g_uri_get_host(uri);
  // A URL without a host has nothing to compare, so it yields no parts and is never in scope.
  if (host == nullptr || *host == '\0') return std::nullopt;
  Parts p;
  p.scheme = g_uri_get_scheme(uri);
  const GCharPtr ascii(g_hostname_to_ascii(host));
  if (!ascii) return std::nullopt;
  const GCharPtr folded(g_ascii_strdown(ascii.get(), -1));
  p.host = folded.get();
  p.port = effective_port(uri);
  const char* path = g_uri_get_path(uri);
  p.path = (path == nullptr || *path == '\0') ? "/" : path;
  p.has_userinfo = g_uri_get_userinfo(uri) != nullptr;
  return p;
}

// "*" matches any run of characters; everything else matches itself.
bool glob(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Remembers the latest star and first lets it match nothing. On a mismatch the search
      // returns here and the star takes one more character: for "/a*c" and "/abcbc" it first takes
      // "b", then "bcb", and the match succeeds.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up; the pattern matches only if nothing but stars was left of it.
  return p == pattern.size();
}

bool is_http_scheme(std::string_view s) { return s == "https" || s == "http"; }

}  // namespace

bool url_in_scope(std::string_view url, const std::vector<std::string>& patterns) {
  const auto u = parts_of(url);
  if (!u || u->has_userinfo || !is_http_scheme(u->scheme)) return false;
  for (const std::string& pattern : patterns) {
    const auto p = parts_of(pattern);
    // An unusable pattern is skipped and the others still count; an empty list refuses every URL.
    if (!p || p->has_userinfo) continue;
    if (p->scheme == u->scheme && p->host == u->host && p->port == u->port &&
        glob(p->path, u->path)) {
      return true;
    }
  }
  return false;
}

std::string scope_refusal(std::string_view url) {
  return "url not allowed on the configured scope: " + std::string(url);
}

std::vector<std::string> with_origin(const std::vector<std::string>& patterns,
                                     std::string_view origin) {
  const auto o = parts_of(origin);
  const std::size_t authority = origin.find("://");
  if (!o || o->has_userinfo || !is_http_scheme(o->scheme) || o->path != "/" ||
      origin.find_first_of("?#") != std::string_view::npos || authority == std::string_view::npos) {
    return patterns;
  }
  std::string_view base = origin;
  if (base.ends_with("/")) base.remove_suffix(1);
  if (base.find('/', authority + 3) != std::string_view::npos) return patterns;
  std::vector<std::string> out;
  for (const std::string& pattern : patterns) {
    const std::size_t sep = pattern.find("://");
    if (sep == std::string::npos) {
      out.push_back(pattern);
      continue;
    }
    const std::size_t path = pattern.find('/', sep + 3);
    out.push_back(std::string(base) + (path == std::string::npos ? "/" : pattern.substr(path)));
  }
  return out;
}

}  // namespace lumaquill::shell
