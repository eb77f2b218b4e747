// The opener's scope as the app's permission table grants it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/permission_table.h"
#include "shell/desktop/opener.h"

namespace lumaquill {
namespace {

std::vector<std::string> opener_scope() {
  const shell::PermissionTable table = permission_table();
  std::vector<std::string> out;
  for (const auto& v : table.global_scopes.at("opener").allow) out.push_back(v["url"]);
  return out;
}

TEST(OpenerScopeTest, OnlyWebMailAndPhoneLinksOpen) {
  const auto allow = opener_scope();
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"mailto:support@lumaquill.app?subject=Report", true},
      {"tel:+441234567890", true},
      {"http://example.com", true},
      {"https://lumaquill.app/download?v=1.7.8#linux", true},
      {"https://user@[::1]:8443/x", true},
      // Schemes are case-insensitive in URLs.
      {"HTTPS://EXAMPLE.COM/", true},
      {"MailTo:a@b.c", true},

      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/file", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"https", false},               // no colon: no scheme at all
      {"https:example.com", false},   // not the "//" form the pattern names
      {"https://", false},            // no host
      {"https://:443/x", false},      // no host either
      {"https:\\\\evil.com", false},  // browsers would read this as a host; we do not guess
      {"xhttps://example.com", false},
      {"mailto:", false},
      {"", false},
      {" https://example.com", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--flag", false},
      {"-https://example.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(shell::url_allowed(c.url, allow, {}), c.allowed) << c.url;
}

TEST(OpenerScopeTest, DenyWinsAndEmptyAllowRefuses) {
  const auto allow = opener_scope();
  EXPECT_FALSE(shell::url_allowed("https://evil.example/x", allow, {"https://evil.example/*"}));
  EXPECT_TRUE(shell::url_allowed("https://good.example/x", allow, {"https://evil.example/*"}));
  EXPECT_FALSE(shell::url_allowed("https://good.example/x", {}, {}));
  EXPECT_EQ(shell::url_refusal("file:///x"), "Not allowed to open url file:///x");
}

}  // namespace
}  // namespace lumaquill
