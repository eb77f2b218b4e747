/*
 * Holds the web UI's files as compressed streams and decodes one each time it is asked for. The
 * constructor sorts the table by key, which the binary search in find relies on. The decoded bytes
 * are not cached, so each get pays for a full decode and returns a buffer the caller owns.
 */
#include "shell/web/embedded_asset_set.h"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

namespace lumaquill::shell {
namespace {

// Size of both the input slices and the output block in brotli_decode.
constexpr std::size_t kBlock = 4096;

}  // namespace

EmbeddedAssetSet::EmbeddedAssetSet(std::span<const EmbeddedAsset> files,
                                   std::vector<HashSource> every_page,
                                   std::vector<PagePolicyHashes> per_page)
    : files_(files.begin(), files.end()),
      every_page_(std::move(every_page)),
      per_page_(std::move(per_page)) {
  // The generated table is already sorted; sorting here keeps lookups right for any caller.
  std::ranges::stable_sort(files_, {}, &EmbeddedAsset::key);
}

const EmbeddedAsset* EmbeddedAssetSet::find(std::string_view key) const {
  // lower_bound gives the first key not less than the one sought, so equality is still to be
  // checked. With duplicate keys the one given first wins, as the sort is stable.
  const auto it = std::ranges::lower_bound(files_, key, {}, &EmbeddedAsset::key);
  return it != files_.end() && it->key == key ? &*it : nullptr;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssetSet::get(std::string_view key) const {
  const EmbeddedAsset* asset = find(key);
  if (asset == nullptr) return std::nullopt;
  return brotli_decode(asset->compressed);
}

std::vector<HashSource> EmbeddedAssetSet::policy_hashes(std::string_view key) const {
  std::vector<HashSource> out = every_page_;
  const auto page = std::ranges::find(per_page_, key, &PagePolicyHashes::key);
  if (page != per_page_.end()) out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  return out;
}

std::vector<std::string_view> EmbeddedAssetSet::keys() const {
  std::vector<std::string_view> out;
  out.reserve(files_.size());
  for (const auto& f : files_) out.push_back(f.key);
  return out;
}

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> compressed) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return std::nullopt;

  std::vector<std::uint8_t> out;
  out.reserve(compressed.size());
  std::uint8_t block[kBlock];
  std::size_t fed = 0;
  const std::uint8_t* next_in = compressed.data();
  std::size_t avail_in = 0;
  // Input goes in by slices: 10000 bytes are fed as 4096, 4096 and 1808. A round that only ran out
  // of output room loops again with the input left over. Empty input ends in the truncated case on
  // the first round.
  for (;;) {
    if (avail_in == 0 && fed < compressed.size()) {
      next_in = compressed.data() + fed;
      avail_in = std::min(kBlock, compressed.size() - fed);
      fed += avail_in;
    }
    std::uint8_t* next_out = block;
    std::size_t avail_out = kBlock;
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in,
                                                                &avail_out, &next_out, nullptr);
    // next_out has moved past the bytes written this round, so a partly filled block adds just
    // those.
    out.insert(out.end(), block, next_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) break;
    if (r == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    // The stream wants more than there is: it ends early.
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && avail_in == 0 && fed == compressed.size()) {
      return std::nullopt;
    }
  }
  // Bytes after the end of the stream mean the entry is not what the table says it is.
  if (avail_in != 0 || fed != compressed.size()) return std::nullopt;
  return out;
}

}  // namespace lumaquill::shell
