#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumaquill::shell {

// A source the content-security policy gains for a page: "'sha256-...'" for a script or a style.
struct HashSource {
  enum class Kind { Script, Style };
  Kind kind;
  std::string text;
  bool operator==(const HashSource&) const = default;
};

// One file of the web UI: its URL path and its bytes as one complete Brotli stream.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// Per-page policy additions, keyed like the files.
struct PagePolicyHashes {
  std::string_view key;
  std::vector<HashSource> hashes;
};

// The compiled-in web UI. Read-only after construction; every lookup decodes into its own buffer,
// so it is safe to use from any thread without locks.
class EmbeddedAssetSet {
 public:
  EmbeddedAssetSet() = default;
  // `files` must outlive the set (the generated table is static data).
  EmbeddedAssetSet(std::span<const EmbeddedAsset> files, std::vector<HashSource> every_page,
                   std::vector<PagePolicyHashes> per_page);

  // The decoded bytes under `key`, or nothing when the key is absent or its stream is corrupt.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
  // The hashes for every page followed by the page's own.
  std::vector<HashSource> policy_hashes(std::string_view key) const;
  // Every key, sorted (the generated table's order).
  std::vector<std::string_view> keys() const;

 private:
  const EmbeddedAsset* find(std::string_view key) const;

  std::vector<EmbeddedAsset> files_;  // sorted by key
  std::vector<HashSource> every_page_;
  std::vector<PagePolicyHashes> per_page_;
};

// Decodes one complete Brotli stream; nothing when it is corrupt, truncated or has trailing bytes.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> compressed);

}  // namespace lumaquill::shell
