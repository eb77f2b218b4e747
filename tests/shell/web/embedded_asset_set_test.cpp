/*
 * Compresses a few texts into Brotli streams, damages three of them, builds an asset set from all
 * seven before each test, and checks lookups, key order and policy hashes. The damage has to be
 * done before the file list is filled, since the list is made from the buffers as they then stand.
 * Buffers and list are declared before the set, so they outlive it whether or not it copies them.
 * The last test gives bytes straight to the decoder.
 */
#include "shell/web/embedded_asset_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/web/brotli_fixture.h"

#include <string>
#include <vector>

namespace lumaquill::shell {
namespace {

using ::testing::ElementsAre;
using testing_support::Bytes;
using testing_support::bytes_of;
using testing_support::compress;

// Larger than one 4096-byte block in and out, and poorly compressible, so the decoder loops.
std::string big_text() {
  std::string s;
  // The fixed seed makes every call return the same text, so a test can call this again for the
  // expected value.
  std::uint32_t x = 12345;
  for (int i = 0; i < 20000; ++i) {
    // Unsigned arithmetic wraps, which is well defined. The first round gives x = 3554416254; its
    // upper half is 54236, a multiple of 26, so the first letter is 'a'.
    x = x * 1103515245u + 12345u;
    s += static_cast<char>('a' + (x >> 16) % 26);
  }
  return s;
}

class EmbeddedAssetSetTest : public ::testing::Test {
 protected:
  EmbeddedAssetSetTest() {
    // Most of the text still decodes, but the stream never reaches its end.
    truncated_.resize(truncated_.size() - 3);
    trailing_.push_back(0x00);
    trailing_.push_back(0x2A);
    // Extra bytes past the block holding the stream's end.
    trailing_block_.resize(trailing_block_.size() + 5000, 0x00);
    // Deliberately unsorted: the set must not rely on its caller's order.
    files_ = {
        {"/x.svg", svg_},
        {"/assets/a.css", css_},
        {"/index.html", html_},
        {"/big.txt", big_},
        {"/truncated.js", truncated_},
        {"/trailing.js", trailing_},
        {"/trailing_block.txt", trailing_block_},
    };
    set_ = EmbeddedAssetSet(files_,
                            {{HashSource::Kind::Script, "'sha256-every'"},
                             {HashSource::Kind::Style, "'sha256-every-style'"}},
                            {{"/index.html", {{HashSource::Kind::Style, "'sha256-own'"}}}});
  }

  Bytes html_ = compress("<!doctype html><p>hi</p>");
  Bytes css_ = compress("body{color:red}");
  Bytes svg_ = compress("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  Bytes big_ = compress(big_text());
  Bytes truncated_ = compress(big_text());
  Bytes trailing_ = compress("console.log(1)");
  Bytes trailing_block_ = compress(big_text());
  std::vector<EmbeddedAsset> files_;
  EmbeddedAssetSet set_;
};

TEST_F(EmbeddedAssetSetTest, DecodesEachStoredFile) {
  EXPECT_EQ(set_.get("/index.html"), bytes_of("<!doctype html><p>hi</p>"));
  EXPECT_EQ(set_.get("/assets/a.css"), bytes_of("body{color:red}"));
  EXPECT_EQ(set_.get("/x.svg"), bytes_of("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"));
  EXPECT_EQ(set_.get("/big.txt"), bytes_of(big_text()));
}

TEST_F(EmbeddedAssetSetTest, CorruptStreamsCountAsMissing) {
  // A partly decoded text must not be returned as if it were whole.
  EXPECT_EQ(set_.get("/truncated.js"), std::nullopt);
  EXPECT_EQ(set_.get("/trailing.js"), std::nullopt);
  EXPECT_EQ(set_.get("/trailing_block.txt"), std::nullopt);
}

TEST_F(EmbeddedAssetSetTest, OnlyExactKeysAreFound) {
  // These miss by one character, by case or by a missing slash; "" sorts before the first key and
  // "/zzz" after the last, which tries both ends of a search.
  for (std::string_view key :
       {"/index.htm", "/Index.html", "/index.html/", "index.html", "/index.html ", "", "/",
        "/assets", "/assets/", "/assets/a.cs", "/x.svgz", "/zzz"}) {
    EXPECT_EQ(set_.get(key), std::nullopt) << key;
  }
}

TEST_F(EmbeddedAssetSetTest, KeysAreSorted) {
  // Order is by byte: '.' (0x2E) comes before '_' (0x5F), so "/trailing.js" precedes
  // "/trailing_block.txt".
  EXPECT_THAT(set_.keys(), ElementsAre("/assets/a.css", "/big.txt", "/index.html", "/trailing.js",
                                       "/trailing_block.txt", "/truncated.js", "/x.svg"));
}

TEST_F(EmbeddedAssetSetTest, PolicyHashesPutEveryPageFirst) {
  EXPECT_THAT(set_.policy_hashes("/index.html"),
              ElementsAre(HashSource{HashSource::Kind::Script, "'sha256-every'"},
                          HashSource{HashSource::Kind::Style, "'sha256-every-style'"},
                          HashSource{HashSource::Kind::Style, "'sha256-own'"}));
  // A path with no entry of its own still gets the shared hashes.
  EXPECT_THAT(set_.policy_hashes("/assets/a.css"),
              ElementsAre(HashSource{HashSource::Kind::Script, "'sha256-every'"},
                          HashSource{HashSource::Kind::Style, "'sha256-every-style'"}));
}

TEST(BrotliDecodeTest, RejectsMalformedInput) {
  // The stream of an empty text is not itself empty, so it decodes to an empty value, while no
  // bytes at all is a failure.
  const Bytes empty_stream = compress("");
  EXPECT_EQ(brotli_decode(empty_stream), Bytes{});
  EXPECT_EQ(brotli_decode({}), std::nullopt);
  EXPECT_EQ(brotli_decode(bytes_of("definitely not brotli")), std::nullopt);
}

}  // namespace
}  // namespace lumaquill::shell
