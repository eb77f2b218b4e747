/*
 * Gives this process an environment such as a user might start it with, tunes it for the web
 * processes, and checks that stripping the settings gives the user's values back. Both sides are
 * compared as maps in which an unset variable is nullopt, which differs from one set to an empty
 * text.
 */
#include "shell/web/web_process_environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scoped_env.h"

namespace lumaquill::shell {
namespace {

using Values = std::map<std::string, std::optional<std::string>>;

// The variables the web processes are given, and the one that names those that were added.
constexpr std::array kNames = {"GST_PLUGIN_FEATURE_RANK", "WEBKIT_DISABLE_DMABUF_RENDERER",
                               "WEBKIT_GST_ENABLE_AUDIO_MIXER", "GLIBC_TUNABLES",
                               "LQ_WEB_PROCESS_SETTINGS"};

Values values_in(const std::vector<std::string>& env) {
  Values out;
  for (const char* name : kNames) out[name] = std::nullopt;
  for (const auto& entry : env) {
    // Only the first '=' splits the entry, so "GLIBC_TUNABLES=glibc.malloc.arena_max=1" keeps
    // "glibc.malloc.arena_max=1" as its value.
    const auto eq = entry.find('=');
    if (out.contains(entry.substr(0, eq))) out[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return out;
}

std::optional<std::string> get(const char* name) {
  const char* value = std::getenv(name);
  // Copied at once, because a later change to the environment may invalidate getenv's pointer.
  return value ? std::optional<std::string>(value) : std::nullopt;
}

struct Case {
  const char* what;
  Values user;  // the environment the program was started with
};

TEST(WebProcessEnvironment, TheDesktopsProgramsGetTheUsersEnvironmentBack) {
  const Case cases[] = {
      {"nothing of the user's", {}},
      {"the user's own ranks and renderer switch",
       {{"GST_PLUGIN_FEATURE_RANK", "vaapih264dec:NONE"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}},
      {"every one set by the user",
       {{"GST_PLUGIN_FEATURE_RANK", "a:NONE"},
        {"WEBKIT_DISABLE_DMABUF_RENDERER", "0"},
        {"WEBKIT_GST_ENABLE_AUDIO_MIXER", "0"},
        {"GLIBC_TUNABLES", "glibc.malloc.arena_max=1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::unique_ptr<testing::ScopedEnv>> scoped;
    Values user;
    // Names the case leaves out are passed as nullopt, among them LQ_WEB_PROCESS_SETTINGS, so no
    // case builds on the record left by the one before.
    for (const char* name : kNames) {
      const auto it = c.user.find(name);
      user[name] = it == c.user.end() ? std::nullopt : it->second;
      scoped.push_back(std::make_unique<testing::ScopedEnv>(name, user[name]));
    }
    testing::ScopedEnv other("LQ_TEST_UNRELATED", "kept");

    tune_web_process_environment();
    // What the web processes inherit: the encoders left out, whatever the user's ranks.
    const std::string ranks = get("GST_PLUGIN_FEATURE_RANK").value_or("");
    // Only the end is checked, since the user's own ranks may stand before it.
    EXPECT_TRUE(ranks.ends_with("x264enc:NONE,av1enc:NONE")) << ranks;
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "GLIBC_TUNABLES"}) {
      // A value of the user's is kept even when it is "0"; otherwise some value must have been
      // set.
      if (user[name])
        EXPECT_EQ(get(name), user[name]) << name;
      else
        EXPECT_TRUE(get(name).has_value()) << name;
    }

    const std::vector<std::string> back = without_web_process_settings(environ);
    // This also requires the record of added names to be gone, since no case sets it.
    EXPECT_EQ(values_in(back), user);
    EXPECT_NE(std::find(back.begin(), back.end(), "LQ_TEST_UNRELATED=kept"), back.end());
  }
}

}  // namespace
}  // namespace lumaquill::shell
