/*
 * Tests how a request path becomes a response from compressed files held in memory. The path is
 * percent-decoded, matched against the stored keys through a chain of fallbacks, unpacked, given a
 * content type and, for HTML, a Content-Security-Policy header. Some tests follow that chain end
 * to end through serve_app_request; others check decoding, type detection and policy building on
 * their own. Assets builds the file set and must stay alive as long as its set is in use.
 */
#include "shell/web/app_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include "shell/web/brotli_fixture.h"

#include <map>
#include <string>
#include <vector>

namespace lumaquill::shell {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing_support::Bytes;
using testing_support::bytes_of;
using testing_support::compress;

// Owns the compressed streams an EmbeddedAssetSet points into. Each file's content is its key,
// so a response shows which file answered; a key written "!/x" is stored as a truncated stream.
class Assets {
 public:
  explicit Assets(std::vector<std::string> keys, std::vector<HashSource> every_page = {})
      : keys_(std::move(keys)) {
    // All streams are finished before the second loop refers to them, so a growing streams_ cannot
    // move an entry already in use.
    for (const auto& k : keys_) {
      streams_.push_back(compress(k));
      // Without its last byte the stream is incomplete, so the key is found but its content cannot
      // be unpacked.
      if (k.starts_with("!")) streams_.back().pop_back();
    }
    std::vector<EmbeddedAsset> files;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      std::string_view key = keys_[i];
      // The mark is cut from the key only, so requests look for "/x"; the view still points into
      // keys_, which must not change afterwards.
      if (key.starts_with("!")) key.remove_prefix(1);
      files.push_back({key, streams_[i]});
    }
    files_ = std::move(files);
    set = EmbeddedAssetSet(files_, std::move(every_page), {});
  }

  EmbeddedAssetSet set;

 private:
  std::vector<std::string> keys_;
  std::vector<Bytes> streams_;
  std::vector<EmbeddedAsset> files_;
};

TEST(AppProtocolResolveTest, RequestPathsResolveWithFallbacks) {
  const Assets assets({"/index.html", "/assets/a.css", "/sub.html", "/dir/index.html",
                       "/name with space.txt", "!/corrupt.html"});
  // The order is the exact name, then ".html" added, then "/index.html" added, then the main
  // index: "/dir" misses "/dir" and "/dir.html" and lands on "/dir/index.html". Names are
  // case-sensitive, and repeated slashes, "." parts and a trailing slash do not count. A file that
  // cannot be unpacked is treated as absent, so "/corrupt" moves on to the index.
  const std::map<std::string_view, std::string_view> cases{
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/a.css", "/assets/a.css"},
      {"/assets/", "/index.html"},
      {"/route/that/ui/invents", "/index.html"},
      {"/%69ndex.html", "/index.html"},
      {"/sub", "/sub.html"},
      {"/sub/", "/sub.html"},
      {"/dir", "/dir/index.html"},
      {"/dir/", "/dir/index.html"},
      {"//assets//a.css", "/assets/a.css"},
      {"/./assets/a.css", "/assets/a.css"},
      {"/assets/./a.css", "/assets/a.css"},
      {"/name%20with%20space.txt", "/name with space.txt"},
      {"/%2Fassets%2Fa.css", "/assets/a.css"},
      {"/corrupt.html", "/index.html"},
      {"/corrupt", "/index.html"},
      {"/ASSETS/A.CSS", "/index.html"},
  };
  for (const auto& [path, key] : cases) {
    const AppResponse r = serve_app_request(assets.set, "", path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.resolved_key, key) << path;
    // The body repeats the key, which shows that the bytes came from the file named in
    // resolved_key.
    EXPECT_EQ(r.body, bytes_of(key)) << path;
  }
}

TEST(AppProtocolResolveTest, NotFoundWhenIndexIsMissingOrCorrupt) {
  for (const auto& keys : std::vector<std::vector<std::string>>{
           {"/assets/a.css"},
           {"!/index.html", "/assets/a.css"},
       }) {
    const Assets assets(keys);
    const AppResponse r = serve_app_request(assets.set, "default-src 'self'", "/nope");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.content_type, "text/plain");
    EXPECT_THAT(r.headers, IsEmpty());
    EXPECT_EQ(r.body, bytes_of("asset not found: nope"));
    // The existing asset is still served.
    EXPECT_EQ(serve_app_request(assets.set, "", "/assets/a.css").status, 200);
  }
}

TEST(AppProtocolResolveTest, LogsEachFallback) {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  sink->set_pattern("%l %v");
  auto logger = std::make_shared<spdlog::logger>("lumaquill::shell::app_protocol", sink);
  // The fallbacks are logged at debug level, which a logger's default level of info would drop.
  logger->set_level(spdlog::level::debug);
  // The handler's messages arrive here through spdlog's registry, where names are unique; the drop
  // below frees the name and keeps later tests from logging into this sink.
  spdlog::register_logger(logger);
  const Assets assets({"/index.html"});
  serve_app_request(assets.set, "", "/assets/");
  spdlog::drop("lumaquill::shell::app_protocol");

  const auto lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 3u);
  // The spaces tell similar names apart: "assets " does not match "assets.html", and " index.html"
  // does not match the end of "assets/index.html".
  EXPECT_THAT(lines[0], AllOf(HasSubstr("debug"), HasSubstr("assets "), HasSubstr("assets.html")));
  EXPECT_THAT(lines[1], AllOf(HasSubstr("assets.html"), HasSubstr("assets/index.html")));
  EXPECT_THAT(lines[2], AllOf(HasSubstr("assets/index.html"), HasSubstr(" index.html")));
}

TEST(AppProtocolDecodeTest, PercentDecoding) {
  // An incomplete or non-hex escape stays as text: in "%%41" the first percent sign is kept and
  // "%41" becomes "A". Bytes that are not valid UTF-8 after decoding become U+FFFD, so the lone
  // 0xC3 is replaced and the "b" after it survives. That "b" stands in its own literal because it
  // is a hex digit and would be read as part of the escape before it.
  const std::map<std::string_view, std::string_view> cases{
      {"/%69ndex.html", "/index.html"},
      {"/a%2fb", "/a/b"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
      {"/%FF", "/\xEF\xBF\xBD"},
      {"/%C3", "/\xEF\xBF\xBD"},
      {"/a%C3b",
       "/a\xEF\xBF\xBD"
       "b"},
      {"/raw\xFF", "/raw\xEF\xBF\xBD"},
      {"/100%", "/100%"},
      {"/%4", "/%4"},
      {"/%zz", "/%zz"},
      {"/%%41", "/%A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode_path(in), out) << in;
}

TEST(AppProtocolDecodeTest, InvalidUtf8ReachesTheNotFoundText) {
  const Assets assets({"/assets/a.css"});
  EXPECT_EQ(serve_app_request(assets.set, "", "/x%FF").body,
            bytes_of("asset not found: x\xEF\xBF\xBD"));
}

TEST(AppProtocolContentTypeTest, ByNameSignatureAndExtension) {
  using namespace std::string_literals;
  struct Case {
    std::string_view key;
    std::string bytes;
    std::string_view type;
  };
  // The s suffix makes a string of the full literal; built from a plain char pointer it would end
  // at the first zero byte.
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s;
  // An .svg name wins over the content, then a known signature wins over the extension, so a JPEG
  // called photo.html is image/jpeg. Next comes the extension, with text/html for an unknown one
  // and application/octet-stream for none; the dot in the folder "assets.d" does not count. The
  // letters "true" open a font in one row, but "true story" and a JSON true keep the type of their
  // extension.
  const std::vector<Case> cases{
      {"/assets/f.ttf", "\0\x01\0\0\0\x0F\0\x80"s, "application/font-sfnt"},
      {"/assets/f.otf", "OTTO\0\x0B\0\x80"s, "application/font-sfnt"},
      {"/assets/f", "true\0\x0B\0\x80"s, "application/font-sfnt"},
      {"/assets/f.woff", "wOFF\0\x01\0\0"s, "application/font-woff"},
      {"/assets/f.woff2", "wOF2\0\x01\0\0"s, "font/woff2"},
      {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"/logo.svg", png, "image/svg+xml"},
      {"/image.bin", png, "image/png"},
      {"/photo.html", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, "image/jpeg"},
      {"/anim", "GIF89a\x01\0\x01\0"s, "image/gif"},
      {"/pic", "RIFF\x24\0\0\0WEBPVP8 "s, "image/webp"},
      {"/clip",
       "\0\0\0\x20"
       "ftypisom"s,
       "video/mp4"},
      {"/clip", "\x1A\x45\xDF\xA3\x01\0\0\0"s, "video/webm"},
      {"/index.html", "<!doctype html>", "text/html"},
      {"/assets/index-abc.js", "export const a = 1;\n", "text/javascript"},
      {"/worker.mjs", "export {};", "text/javascript"},
      {"/assets/index-abc.css", "body{}", "text/css"},
      {"/data.json", "{\"a\": 1}", "application/json"},
      {"/flag.json", "true", "application/json"},
      {"/notes.txt", "true story", "text/plain"},
      {"/favicon.ico", "\0\0\x01\0\x01\0\x10\x10"s, "image/vnd.microsoft.icon"},
      {"/movie.mp4", "", "video/mp4"},
      {"/module.wasm", "\0asm\x01\0\0\0"s, "application/wasm"},
      {"/LICENSE", "MIT License", "application/octet-stream"},
      {"/assets.d/LICENSE", "MIT License", "application/octet-stream"},
      {"/page.unknown", "hello", "text/html"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(content_type_for(c.key, bytes_of(c.bytes)), c.type) << c.key;
  }
}

TEST(AppProtocolPolicyTest, ComposesHashesIntoDirectives) {
  const HashSource script{HashSource::Kind::Script, "'sha256-S'"};
  const HashSource style{HashSource::Kind::Style, "'sha256-T'"};
  struct Case {
    std::string_view configured;
    std::vector<HashSource> hashes;
    std::string_view expected;
  };
  // A hash goes at the end of its own directive unless already there, and 'self' is put first if
  // missing. An absent directive is added at the end with 'self', script before style even when
  // the hashes come the other way round. Without hashes the policy is still rewritten with single
  // spaces and no empty entries.
  const std::vector<Case> cases{
      {"default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' "
       "'unsafe-inline'; img-src 'self' data:",
       {script},
       "default-src 'self'; script-src 'self' 'wasm-unsafe-eval' 'sha256-S'; style-src 'self' "
       "'unsafe-inline'; img-src 'self' data:"},
      {"style-src 'unsafe-inline'; script-src 'unsafe-eval'",
       {script, style},
       "style-src 'self' 'unsafe-inline' 'sha256-T'; script-src 'self' 'unsafe-eval' 'sha256-S'"},
      {"default-src 'none'",
       {style, script},
       "default-src 'none'; script-src 'self' 'sha256-S'; style-src 'self' 'sha256-T'"},
      {"default-src  'self' ;script-src\t'self';  ", {}, "default-src 'self'; script-src 'self'"},
      {"script-src 'self' 'sha256-S'", {script}, "script-src 'self' 'sha256-S'"},
      {"upgrade-insecure-requests; img-src data:",
       {script},
       "upgrade-insecure-requests; img-src data:; script-src 'self' 'sha256-S'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compose_policy(c.configured, c.hashes), c.expected) << c.configured;
  }
}

TEST(AppProtocolPolicyTest, AddsOneSourceToADirective) {
  struct Case {
    std::string_view policy, directive, source, expected;
  };
  const std::vector<Case> cases{
      {"default-src 'self'; connect-src 'self' asset:; img-src data:", "connect-src",
       "http://127.0.0.1:4000",
       "default-src 'self'; connect-src 'self' asset: http://127.0.0.1:4000; img-src data:"},
      {"default-src 'self'", "connect-src", "http://127.0.0.1:4000",
       "default-src 'self'; connect-src 'self' http://127.0.0.1:4000"},
      {"Connect-Src 'self' http://127.0.0.1:4000", "connect-src", "http://127.0.0.1:4000",
       "Connect-Src 'self' http://127.0.0.1:4000"},
  };
  // Directive names match without regard to case and keep their spelling. A missing directive is
  // created with 'self' before the new source, and a source already listed is not repeated.
  for (const auto& c : cases) {
    EXPECT_EQ(add_policy_source(c.policy, c.directive, c.source), c.expected) << c.policy;
  }
}

TEST(AppProtocolPolicyTest, OnlyHtmlResponsesCarryThePolicy) {
  const Assets assets({"/index.html", "/sub.html", "/assets/a.css"},
                      {{HashSource::Kind::Script, "'sha256-S'"}});
  const std::string_view policy = "default-src 'self'; script-src 'self'; style-src 'self'";
  const std::string composed = "default-src 'self'; script-src 'self' 'sha256-S'; style-src 'self'";
  using Header = std::pair<std::string, std::string>;
  // The last path has no file and falls back to the index, so it must carry the policy too.
  for (std::string_view path : {"/", "/sub", "/route/in/ui"}) {
    EXPECT_THAT(serve_app_request(assets.set, policy, path).headers,
                ElementsAre(Header{"Content-Security-Policy", composed}))
        << path;
  }
  EXPECT_THAT(serve_app_request(assets.set, policy, "/assets/a.css").headers, IsEmpty());
  // An empty policy sends no header, even though the set has a hash to add.
  EXPECT_THAT(serve_app_request(assets.set, "", "/").headers, IsEmpty());
}

}  // namespace
}  // namespace lumaquill::shell
