/*
 * Checks the asset tables compiled into the program against each other. Most tests build an
 * EmbeddedAssetSet from the file table and the two hash tables, then fetch by key as a caller
 * would. The policy test goes from the page's markup to its script's bytes and hashes those
 * afresh, so a stale hash or a renamed bundle shows up. The icon test reads raw pixels.
 */
#include "app/generated_assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>

namespace lumaquill::generated {
namespace {

using shell::EmbeddedAssetSet;
using shell::HashSource;

EmbeddedAssetSet real_assets() {
  return EmbeddedAssetSet(asset_files(), every_page_hashes(), per_page_hashes());
}

std::string sha256_source(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr);
  // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte: a 32-byte digest needs 4
  // * 11 + 1 = 45, and the resize to the returned length leaves 44.
  std::string b64(4 * ((len + 2) / 3) + 1, '\0');
  b64.resize(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(len)));
  return "'sha256-" + b64 + "'";
}

TEST(GeneratedAssetsTest, EveryKeyDecodesAndIsSorted) {
  const auto files = asset_files();
  ASSERT_FALSE(files.empty());
  EXPECT_TRUE(std::ranges::is_sorted(files, {}, &shell::EmbeddedAsset::key));
  const auto assets = real_assets();
  for (const auto& f : files) {
    EXPECT_TRUE(f.key.starts_with("/")) << f.key;
    const auto bytes = assets.get(f.key);
    ASSERT_TRUE(bytes.has_value()) << f.key;
    EXPECT_FALSE(bytes->empty()) << f.key;
  }
}

TEST(GeneratedAssetsTest, NearMissesOfKeysAreNotFound) {
  const auto assets = real_assets();
  const auto keys = assets.keys();
  const std::set<std::string_view> known(keys.begin(), keys.end());
  for (const auto key : keys) {
    std::string miss(key);
    // Flipping the lowest bit changes only the last character, so "x.js" becomes "x.jr": same
    // length, same prefix.
    miss.back() = static_cast<char>(miss.back() ^ 0x01);
    // The flipped name may itself be a key, and then finding it is right.
    if (known.contains(miss)) continue;
    EXPECT_EQ(assets.get(miss), std::nullopt) << miss;
  }
}

TEST(GeneratedAssetsTest, PolicyHashIsTheModuleScriptIndexLoads) {
  const auto assets = real_assets();
  const auto html = assets.get("/index.html");
  ASSERT_TRUE(html.has_value());
  const std::string text(html->begin(), html->end());

  std::vector<std::string> modules;
  const std::regex tag(R"(<script\b[^>]*>)", std::regex::icase);
  const std::regex src(R"(\bsrc\s*=\s*["']([^"']+)["'])", std::regex::icase);
  const std::regex module(R"(\btype\s*=\s*["']module["'])", std::regex::icase);
  for (std::sregex_iterator it(text.begin(), text.end(), tag), end; it != end; ++it) {
    std::smatch m;
    // Named because the matches in m point into this string; a temporary would be gone before m[1]
    // is read.
    const std::string t = it->str();
    if (std::regex_search(t, module) && std::regex_search(t, m, src)) modules.push_back(m[1]);
  }
  ASSERT_EQ(modules.size(), 1u) << text;
  std::string key = modules.front();
  // Both "./assets/x.js" and "assets/x.js" become "/assets/x.js", the form keys have.
  if (key.starts_with("./")) key.erase(0, 1);
  if (!key.starts_with("/")) key.insert(0, "/");
  EXPECT_THAT(key, ::testing::MatchesRegex(R"(/assets/index-.+\.js)"));

  const auto script = assets.get(key);
  ASSERT_TRUE(script.has_value()) << key;
  EXPECT_THAT(every_page_hashes(),
              ::testing::ElementsAre(HashSource{HashSource::Kind::Script, sha256_source(*script)}));
  EXPECT_THAT(assets.policy_hashes("/index.html"),
              ::testing::ElementsAre(HashSource{HashSource::Kind::Script, sha256_source(*script)}));
}

TEST(GeneratedAssetsTest, DefaultIconHasTransparentCornersAndOpaqueCentre) {
  const auto icon = default_icon_rgba();
  // Row-major, 32 pixels a row, four bytes a pixel with alpha last: (31, 31) gives 1023 * 4 + 3 =
  // 4095.
  const auto alpha = [&](int x, int y) { return icon[(y * 32 + x) * 4 + 3]; };
  for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
    EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  }
  EXPECT_EQ(alpha(16, 16), 255);
}

}  // namespace
}  // namespace lumaquill::generated
