/*
 * Answers requests for the app's own pages from the embedded assets. serve_app_request() decodes
 * the path, tries a list of keys until one has bytes, then picks a content type and, for HTML,
 * composes the policy header. The type comes from the name for SVG, from the leading bytes for
 * binary data, and otherwise from the extension. Policies are handled as text in, a list of
 * directives in between, and text out, so compose_policy() and add_policy_source() share the same
 * parsing and merging. No state is kept between requests.
 */
#include "shell/web/app_protocol.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>

#include "base/utf8.h"

namespace lumaquill::shell {
namespace {

constexpr std::string_view kLoggerName = "lumaquill::shell::app_protocol";
constexpr std::string_view kPolicyHeader = "Content-Security-Policy";

std::shared_ptr<spdlog::logger> protocol_logger() {
  // spdlog::get() gives null for a name that was not registered, so the default logger steps in.
  auto logger = spdlog::get(std::string(kLoggerName));
  return logger ? logger : spdlog::default_logger();
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "/" + the non-empty, non-"." components of `path`.
std::string key_for(std::string_view path) {
  // "a//./b" gives "/a/b", and an empty path gives "/". A ".." is kept like any other name, since
  // keys are looked up in a table and not walked.
  std::string key;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") {
      key += '/';
      key += part;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::optional<std::string> extension_of(std::string_view key) {
  // Only the last component is searched, so "/v1.2/page" has no extension. Without a slash rfind()
  // gives npos, and npos + 1 wraps to 0, which takes the whole key. A name ending in a dot has an
  // empty extension, which is not the same as none.
  const std::string_view name = key.substr(key.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return lower(name.substr(dot + 1));
}

// Control bytes other than whitespace mean binary; every signature below has some in real files,
// so text that happens to start like one ("true ...") is still judged by its extension.
bool looks_like_text(std::span<const std::uint8_t> bytes) {
  // Judged by at most the first 512 bytes. Empty content counts as text, and so do bytes from 0x80
  // up, as UTF-8 text has them.
  const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 512));
  return std::ranges::none_of(head, [](std::uint8_t b) {
    return (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') || b == 0x7F;
  });
}

bool starts_with(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view sig) {
  // Keeps the comparison below from reading past the end of a short file.
  if (bytes.size() < at + sig.size()) return false;
  return std::equal(sig.begin(), sig.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char s, std::uint8_t b) { return static_cast<std::uint8_t>(s) == b; });
}

std::optional<std::string_view> type_by_signature(std::span<const std::uint8_t> b) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of the literal. Built from a plain C string, the view would
  // stop at the leading zero byte, be empty and match every file.
  if (starts_with(b, 0, "\x00\x01\x00\x00"sv) || starts_with(b, 0, "OTTO") ||
      starts_with(b, 0, "true")) {
    return "application/font-sfnt";
  }
  if (starts_with(b, 0, "wOFF")) return "application/font-woff";
  if (starts_with(b, 0, "wOF2")) return "font/woff2";
  if (starts_with(b, 0, "\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts_with(b, 0, "\xFF\xD8\xFF")) return "image/jpeg";
  if (starts_with(b, 0, "GIF87a") || starts_with(b, 0, "GIF89a")) return "image/gif";
  // RIFF is a general container: bytes 4 to 7 hold a size, and the format name follows at 8. Other
  // RIFF files fall through.
  if (starts_with(b, 0, "RIFF") && starts_with(b, 8, "WEBP")) return "image/webp";
  // An MP4 file opens with a four-byte box size, so its mark stands at offset 4.
  if (starts_with(b, 4, "ftyp")) return "video/mp4";
  if (starts_with(b, 0, "\x1A\x45\xDF\xA3")) return "video/webm";
  return std::nullopt;
}

std::string_view type_by_extension(std::string_view key) {
  const auto ext = extension_of(key);
  // No dot at all gives the generic binary type, unlike an unknown extension, which is treated as
  // a page below.
  if (!ext) return "application/octet-stream";
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kTypes{{
      {"html", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"ico", "image/vnd.microsoft.icon"},
      {"mp4", "video/mp4"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain"},
  }};
  const auto it = std::ranges::find(kTypes, std::string_view(*ext),
                                    &std::pair<std::string_view, std::string_view>::first);
  // Routes the UI invents have no real extension; they are pages.
  return it != kTypes.end() ? it->second : "text/html";
}

// One directive of a policy, with its name spelled as it was written; lookups lower-case it when
// comparing.
struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Splits at ";" and then at whitespace, keeping the order. "script-src 'self'; ; img-src *" gives
// two directives, as the blank one in the middle has no tokens.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> out;
  std::size_t start = 0;
  while (start <= policy.size()) {
    const std::size_t end = std::min(policy.find(';', start), policy.size());
    std::vector<std::string> tokens;
    std::size_t i = start;
    while (i < end) {
      while (i < end && std::isspace(static_cast<unsigned char>(policy[i]))) ++i;
      const std::size_t t = i;
      while (i < end && !std::isspace(static_cast<unsigned char>(policy[i]))) ++i;
      if (i > t) tokens.emplace_back(policy.substr(t, i - t));
    }
    if (!tokens.empty()) {
      Directive d{tokens.front(), {}};
      d.sources.assign(tokens.begin() + 1, tokens.end());
      out.push_back(std::move(d));
    }
    start = end + 1;
  }
  return out;
}

// Merges `extra` into the first directive called `name`, which must be given in lower case because
// only the policy's side is lowered.
void add_sources(std::vector<Directive>& policy, std::string_view name,
                 const std::vector<std::string>& extra) {
  // Without sources the policy must stay as it is: an added script-src or style-src would take the
  // place of the default-src fallback for that kind.
  if (extra.empty()) return;
  auto it = std::ranges::find_if(policy, [&](const Directive& d) { return lower(d.name) == name; });
  // insert() may move the storage, so its returned iterator is used from here on.
  if (it == policy.end()) it = policy.insert(policy.end(), Directive{std::string(name), {}});
  auto& sources = it->sources;
  if (std::ranges::none_of(sources, [](const std::string& s) { return lower(s) == "'self'"; })) {
    sources.insert(sources.begin(), "'self'");
  }
  for (const auto& s : extra) {
    // Compared exactly as written, since the base64 text of a hash is case-sensitive. A source
    // already listed is not repeated.
    if (std::ranges::find(sources, s) == sources.end()) sources.push_back(s);
  }
}

std::string policy_text(const std::vector<Directive>& policy) {
  std::string out;
  for (const auto& d : policy) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

}  // namespace

std::string percent_decode_path(std::string_view path) {
  std::string bytes;
  bytes.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // Needs two hex digits after the "%": in "%41" the last index is 2 and the size 3, so it is
    // decoded. Decoding happens once, so "%2541" becomes "%41" and stays so.
    if (path[i] == '%' && i + 2 < path.size() && hex_value(path[i + 1]) >= 0 &&
        hex_value(path[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(path[i + 1]) * 16 + hex_value(path[i + 2]));
      i += 2;
    } else {
      bytes += path[i];  // a lone or malformed '%' stays as written
    }
  }
  // Repaired after all bytes are joined, because one character can span several escapes: "%C3%A9"
  // is a single letter.
  return to_valid_utf8(bytes);
}

std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes) {
  // SVG is text without a signature and is not in the extension table, so it would otherwise be
  // served as text/html.
  if (extension_of(key) == "svg") return "image/svg+xml";
  if (!looks_like_text(bytes)) {
    if (const auto type = type_by_signature(bytes)) return std::string(*type);
  }
  return std::string(type_by_extension(key));
}

std::string compose_policy(std::string_view configured_policy,
                           const std::vector<HashSource>& hashes) {
  // With the policy "default-src 'self'" and one script hash H, the result is "default-src 'self';
  // script-src 'self' H"; no style hash means no style-src is added.
  std::vector<std::string> scripts, styles;
  for (const auto& h : hashes) {
    (h.kind == HashSource::Kind::Script ? scripts : styles).push_back(h.text);
  }
  auto policy = parse_policy(configured_policy);
  add_sources(policy, "script-src", scripts);
  add_sources(policy, "style-src", styles);
  return policy_text(policy);
}

std::string add_policy_source(std::string_view policy, std::string_view directive,
                              std::string_view source) {
  auto parsed = parse_policy(policy);
  add_sources(parsed, directive, {std::string(source)});
  return policy_text(parsed);
}

AppResponse serve_app_request(const EmbeddedAssetSet& assets, std::string_view configured_policy,
                              std::string_view url_path) {
  // One trailing slash is dropped, so "/about/" is looked up like "/about", and "/" becomes empty
  // and stands for index.html.
  if (url_path.ends_with('/')) url_path.remove_suffix(1);
  std::string path = percent_decode_path(url_path);
  if (path.empty()) {
    path = "index.html";
  } else if (path.starts_with('/')) {
    path.erase(0, 1);
  }

  // The UI routes on the client, so unknown paths end up at index.html.
  const std::array<std::string, 4> candidates{path, path + ".html", path + "/index.html",
                                              "index.html"};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    std::string key = key_for(candidates[i]);
    auto bytes = assets.get(key);
    if (!bytes) {
      if (i + 1 < candidates.size()) {
        protocol_logger()->debug("asset {} not found, trying {}", candidates[i], candidates[i + 1]);
      }
      continue;
    }
    AppResponse response;
    response.content_type = content_type_for(key, *bytes);
    // The test is on the key that answered, not on the requested path, so a client route served by
    // index.html gets the policy with that page's hashes.
    if (key.ends_with(".html") && !configured_policy.empty()) {
      response.headers.emplace_back(kPolicyHeader,
                                    compose_policy(configured_policy, assets.policy_hashes(key)));
    }
    // Moved last: the type and the policy above still needed the bytes and the key.
    response.body = std::move(*bytes);
    response.resolved_key = std::move(key);
    return response;
  }

  // Reached only when index.html is missing too, as it is the last candidate.
  AppResponse missing;
  missing.status = 404;
  missing.content_type = "text/plain";
  const std::string text = "asset not found: " + path;
  missing.body.assign(text.begin(), text.end());
  return missing;
}

}  // namespace lumaquill::shell
