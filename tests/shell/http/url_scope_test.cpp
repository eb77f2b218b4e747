/*
 * Checks which URLs fall within a list of allowed patterns and what becomes of a response that
 * redirects. A URL is judged by its parsed scheme, host, port and path, not by its raw text. The
 * redirect tests hand one response at a time to plan_redirect together with a scope list, so a
 * request that began in scope must stay there on the next hop.
 */
#include "shell/http/url_scope.h"

#include <gtest/gtest.h>

#include "shell/http/http_redirect.h"

namespace lumaquill::shell {
namespace {

// The pattern list shared by the scope, override and redirect tests; it allows one https host on
// its default port, with any path.
const std::vector<std::string> kMaker{"https://lumaquill.app/*"};

TEST(UrlScopeTest, MakerPattern) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://lumaquill.app/version.json", true},
      {"https://lumaquill.app/version.json?t=1718000000000", true},
      {"https://lumaquill.app/", true},
      {"https://lumaquill.app", true},  // an empty path is "/"
      {"https://lumaquill.app/deep/path/file#part", true},
      {"https://lumaquill.app:443/x", true},  // the default port spelt out
      {"https://LUMAQUILL.APP/x", true},      // host names have no case
      {"HTTPS://lumaquill.app/x", true},
      {"https://ｌｕｍａｑｕｉｌｌ.app/x", true},  // IDNA maps full-width letters to the same host
      {"https://lumaquill%2Eapp/x", true},         // so does a percent-encoded dot
      {"http://lumaquill.app/version.json", false},
      {"ftp://lumaquill.app/x", false},
      {"wss://lumaquill.app/x", false},
      {"https://evil.com/version.json", false},
      {"https://www.lumaquill.app/x", false},  // a subdomain is another host
      {"https://lumaquill.app.evil.com/x", false},
      {"https://evillumaquill.app/x", false},
      {"https://lumaquill.app./x", false},         // the trailing-dot form
      {"https://lumaquill.app@evil.com/", false},  // user information: the host is evil.com
      {"https://user:pw@lumaquill.app/", false},   // user information at all
      {"https://evil.com\\@lumaquill.app/", false},
      {"https://lumaquill.app:8443/x", false},  // another port
      {"https://lumaquíll.app/x", false},       // a look-alike (IDN) host
      {"https://xn--lumaqull-h2a.app/x", false},
      {"https://lumaquill.app:99999/", false},  // does not parse
      {"https://lumaquill.app/%zz", false},
      {"//lumaquill.app/x", false},  // not absolute
      {"lumaquill.app/x", false},
      {"https:lumaquill.app/x", false},  // no host
      {"", false},
  };
  // Different spellings of the same host pass because they are equal after parsing: letter case,
  // full-width letters, an encoded dot, an explicit port 443. User information refuses the URL
  // even when the host itself matches, and input that does not parse is out of scope rather than
  // an error.
  for (const Case& c : cases) {
    EXPECT_EQ(url_in_scope(c.url, kMaker), c.allowed) << c.url;
  }
}

TEST(UrlScopeTest, PortsAndPaths) {
  struct Case {
    const char* pattern;
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://localhost:8443/*", "https://localhost:8443/version.json", true},
      {"https://localhost:8443/*", "https://localhost/version.json", false},
      {"https://localhost:8443/*", "https://localhost:8444/version.json", false},
      {"https://localhost:8443/*", "https://127.0.0.1:8443/version.json", false},
      {"https://lumaquill.app/api/*", "https://lumaquill.app/api/v1", true},
      {"https://lumaquill.app/api/*", "https://lumaquill.app/apix", false},
      {"https://lumaquill.app/api/*", "https://lumaquill.app/api/../secret", false},  // "/secret"
      {"https://lumaquill.app/version.json", "https://lumaquill.app/version.json?t=5", true},
      {"https://lumaquill.app/version.json", "https://lumaquill.app/version.jsonx", false},
      {"not a pattern", "https://lumaquill.app/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(url_in_scope(c.url, {c.pattern}), c.allowed) << c.pattern << " ~ " << c.url;
  }
  // An empty list allows nothing; with several patterns one match is enough.
  EXPECT_FALSE(url_in_scope("https://lumaquill.app/", {}));
  EXPECT_TRUE(url_in_scope("https://b.example/x", {"https://a.example/*", "https://b.example/*"}));
}

TEST(UrlScopeTest, RefusalText) {
  EXPECT_EQ(scope_refusal("https://evil.com/x"),
            "url not allowed on the configured scope: https://evil.com/x");
}

TEST(UrlScopeTest, OriginOverride) {
  struct Case {
    const char* origin;
    std::vector<std::string> expected;
  } cases[] = {
      {"https://localhost:8443", {"https://localhost:8443/*"}},
      {"https://localhost:8443/", {"https://localhost:8443/*"}},
      {"http://127.0.0.1:9", {"http://127.0.0.1:9/*"}},
      // Anything but a bare http(s) origin leaves the patterns as they are.
      {"https://localhost:8443/path", kMaker},
      {"https://localhost:8443?x", kMaker},
      {"https://user@localhost:8443", kMaker},
      {"file:///tmp", kMaker},
      {"localhost:8443", kMaker},
  };
  for (const Case& c : cases) {
    // An accepted origin replaces scheme, host and port together, with or without its trailing
    // slash; a rejected one gives back the same list.
    EXPECT_EQ(with_origin(kMaker, c.origin), c.expected) << c.origin;
  }
  EXPECT_EQ(
      with_origin({"https://lumaquill.app/api/*", "https://lumaquill.app"}, "https://localhost:1"),
      (std::vector<std::string>{"https://localhost:1/api/*", "https://localhost:1/"}));
}

TEST(RedirectTest, Plans) {
  const std::string from = "https://lumaquill.app/a/b?q=1";
  struct Case {
    int status;
    const char* method;
    std::optional<std::string> location;
    // hops_done counts redirects already followed: 9 of 10 allows one more, 10 of 10 is an error.
    // A max_hops of 0 is a case of its own, since it delivers the 302 itself instead of failing.
    unsigned hops_done, max_hops;
    // Expected: "" deliver as is; "!text" an error text; otherwise "METHOD url[ -body]".
    std::string expected;
  } cases[] = {
      {200, "GET", "/x", 0, 10, ""},          // not a redirect
      {304, "GET", "/x", 0, 10, ""},          // not one either
      {302, "GET", std::nullopt, 0, 10, ""},  // no Location: the response is the answer
      {302, "GET", "/x", 0, 0, ""},           // following switched off
      {302, "GET", "/version.json", 0, 10, "GET https://lumaquill.app/version.json"},
      {301, "GET", "c", 0, 10, "GET https://lumaquill.app/a/c"},  // relative to the current URL
      {308, "GET", "?t=2", 0, 10, "GET https://lumaquill.app/a/b?t=2"},
      {302, "GET", "https://lumaquill.app/y", 9, 10, "GET https://lumaquill.app/y"},
      {302, "GET", "/y", 10, 10, "!too many redirects (more than 10) for url (" + from + ")"},
      {302, "POST", "/y", 0, 10, "GET https://lumaquill.app/y -body"},
      {301, "POST", "/y", 0, 10, "GET https://lumaquill.app/y -body"},
      {303, "PUT", "/y", 0, 10, "GET https://lumaquill.app/y -body"},
      {303, "HEAD", "/y", 0, 10, "HEAD https://lumaquill.app/y"},
      {307, "POST", "/y", 0, 10, "POST https://lumaquill.app/y"},
      {308, "PUT", "/y", 0, 10, "PUT https://lumaquill.app/y"},
      {302, "GET", "https://evil.com/x", 0, 10,
       "!url not allowed on the configured scope: https://evil.com/x"},
      {302, "GET", "http://lumaquill.app/x", 0, 10,
       "!url not allowed on the configured scope: http://lumaquill.app/x"},
      {302, "GET", "//evil.com/x", 0, 10,
       "!url not allowed on the configured scope: https://evil.com/x"},
      {302, "GET", "https://lumaquill.app@evil.com/", 0, 10,
       "!url not allowed on the configured scope: https://lumaquill.app@evil.com/"},
      {302, "GET", "https://lumaquill.app:99999/", 0, 10,
       "!invalid redirect location: https://lumaquill.app:99999/"},
  };
  for (const Case& c : cases) {
    // The location is resolved against the current URL before the scope check, so one starting
    // with two slashes takes over https and is refused under its full address. 301 and 302 turn a
    // POST into a GET without body, 303 does the same to PUT but leaves HEAD alone, and 307 and
    // 308 keep the method and body.
    const auto plan =
        plan_redirect(c.status, c.method, c.location, from, c.hops_done, c.max_hops, kMaker);
    std::string got;
    // The error has to be ruled out first, because *plan holds a value only without one; that
    // value may itself be empty, which means the response is delivered.
    if (!plan) {
      got = "!" + plan.error();
    } else if (const auto& f = *plan) {
      got = f->method + " " + f->url + (f->drop_body ? " -body" : "");
    }
    EXPECT_EQ(got, c.expected) << c.status << " " << c.method << " " << c.location.value_or("-");
  }
}

}  // namespace
}  // namespace lumaquill::shell
