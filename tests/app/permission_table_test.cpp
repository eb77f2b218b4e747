/*
 * Tests the permission table both as data and in use. The first test pins the grants, the scope
 * ids and the scope contents; the others hand the table to a RuntimeAuthority and ask it about
 * calls. check() answers for plugin commands and returns the scopes an admitted call is held to,
 * while check_app_command() answers for the program's own commands. A new grant or scope usually
 * needs the counts, the id ranges and the case lists here changed together.
 */
#include "app/permission_table.h"

#include <gtest/gtest.h>

#include <set>

#include "commands/command_table.h"

namespace lumaquill {
namespace {

TEST(PermissionTableTest, GrantsAndScopes) {
  const shell::PermissionTable table = permission_table();
  // 134 is the sum of the per-plugin counts below; the rest is one grant for each of the program's
  // own commands. A new plugin grant changes both this number and its plugin's count.
  EXPECT_EQ(table.allowed.size(), 134u + all_commands().size());
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.has_app_manifest);
  std::map<std::string, int> per_plugin;
  for (const auto& [name, entries] : table.allowed) {
    // A command has a single entry, which is what makes front() below the whole grant.
    ASSERT_EQ(entries.size(), 1u) << name;
    // The program's own commands have no "plugin:" prefix. Their windows differ from one command
    // to the next, so they are tested separately further down.
    if (!name.starts_with("plugin:")) continue;
    const auto& e = entries.front();
    EXPECT_TRUE(e.local);
    // The list is compared in order, so it has to stay sorted by name as well as complete.
    EXPECT_EQ(e.windows, (std::vector<std::string>{"capture_toolbar", "main", "record_controls",
                                                   "record_overlay", "region_overlay"}));
    EXPECT_TRUE(e.webviews.empty());
    // Counts by the plugin half of the name: "plugin:fs|mkdir" adds one to "fs".
    per_plugin[std::string(shell::split_plugin_command(name)->plugin)]++;
  }
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 7},
                                                    {"autostart", 3},
                                                    {"dialog", 5},
                                                    {"event", 4},
                                                    {"fs", 11},
                                                    {"global-shortcut", 4},
                                                    {"http", 5},
                                                    {"image", 5},
                                                    {"log", 1},
                                                    {"menu", 22},
                                                    {"opener", 2},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"shell", 1},
                                                    {"tray", 11},
                                                    {"webview", 5},
                                                    {"window", 39}}));

  ASSERT_EQ(table.command_scopes.size(), 12u);
  // Ids 1 to 5 hold the http scopes and 6 to 12 the file scopes. The numbers are relied on again
  // in the Checks cases, so a scope inserted in the middle shifts those too.
  for (std::uint64_t id = 1; id <= 5; ++id) {
    EXPECT_EQ(table.command_scopes.at(id).allow.at(0)["url"], "https://" + maker_domain() + "/*");
  }
  for (std::uint64_t id = 6; id <= 12; ++id) {
    const auto& s = table.command_scopes.at(id);
    EXPECT_EQ(s.allow.at(0)["path"], "**");
    // Stops the test here if the list is short, before the fixed indexes below read past its end.
    ASSERT_GE(s.deny.size(), 4u);
    EXPECT_EQ(s.deny[0]["path"], "$HOME/.ssh/**");
    EXPECT_EQ(s.deny[1]["path"], "$HOME/.aws/**");
    EXPECT_EQ(s.deny[2]["path"], "$HOME/.gnupg/**");
  }
  // Global scopes are kept by plugin name, not by id, and apply to the plugin as a whole. The
  // opener has its patterns here, while fs has an empty allow list and gets its paths from the
  // command scopes.
  const auto& opener = table.global_scopes.at("opener");
  ASSERT_EQ(opener.allow.size(), 4u);
  EXPECT_EQ(opener.allow[0]["url"], "mailto:*");
  EXPECT_EQ(opener.allow[3]["url"], "https://*");
  EXPECT_TRUE(table.global_scopes.at("fs").allow.empty());
}

// Runs single calls through check(). Refusals come from a command that was not granted, such as
// toggle_maximize beside the granted internal_toggle_maximize, or from a window label outside the
// grant. A label is matched as plain text: "mai*" does not stand for "main".
TEST(PermissionTableTest, Checks) {
  const shell::RuntimeAuthority authority(permission_table());
  struct Case {
    const char* command;
    const char* window;
    bool admitted;
    std::optional<std::uint64_t> scope;  // the command scope an admitted call is held to
  } cases[] = {
      {"plugin:window|minimize", "main", true, std::nullopt},
      {"plugin:window|set_focus", "region_overlay", true, std::nullopt},
      {"plugin:event|listen", "overlay", false, std::nullopt},
      {"plugin:event|listen", "record_controls", true, std::nullopt},
      {"plugin:window|minimize", "my_window", false, std::nullopt},
      {"plugin:window|minimize", "mai*", false, std::nullopt},
      {"plugin:window|toggle_maximize", "main", false, std::nullopt},
      {"plugin:window|internal_toggle_maximize", "main", true, std::nullopt},
      {"plugin:window|set_always_on_top", "main", false, std::nullopt},
      {"plugin:window|destroy", "main", false, std::nullopt},
      {"plugin:window-state|save_window_state", "main", false, std::nullopt},
      {"plugin:shell|spawn", "main", false, std::nullopt},
      {"plugin:fs|read", "main", false, std::nullopt},
      {"plugin:fs|read_file", "main", true, 6},
      {"plugin:fs|write_file", "capture_toolbar", true, 8},
      {"plugin:fs|copy_file", "main", true, 10},
      // Listing and making folders are held to the file scope, not the empty global one alone.
      {"plugin:fs|read_dir", "main", true, 11},
      {"plugin:fs|mkdir", "main", true, 12},
      {"plugin:http|fetch", "record_overlay", true, 1},
      {"plugin:http|fetch_read_body", "main", true, 4},
  };
  // A second table to look the expected scopes up in by id, as the authority was given its own.
  const auto table = permission_table();
  for (const Case& c : cases) {
    auto result = authority.check(c.command, c.window, c.window);
    if (!c.admitted) {
      ASSERT_FALSE(result.has_value()) << c.command << " " << c.window;
      // The refusal names the command but not the window, and reads the same for an unknown
      // command as for a window without the grant.
      EXPECT_EQ(result.error(), std::string("Command ") + c.command + " not allowed by ACL");
      continue;
    }
    ASSERT_TRUE(result.has_value()) << c.command << " " << c.window;
    const auto& access = *result;
    // A case with a scope id expects exactly that one scope; a case without one expects an
    // admitted call to carry no command scope at all.
    if (c.scope) {
      ASSERT_EQ(access.command_scopes.size(), 1u) << c.command;
      EXPECT_EQ(access.command_scopes[0]->allow, table.command_scopes.at(*c.scope).allow);
    } else {
      EXPECT_TRUE(access.command_scopes.empty()) << c.command;
    }
  }
}

// The program's own commands are held to the windows whose pages call them: the main window
// may call every one, the capture bar lists monitors and windows, and a window that calls none
// (`overlay`) or a label of its own is refused them all.
TEST(PermissionTableTest, EachWindowGetsTheCommandsOfItsOwnPages) {
  // Walks the whole command table, so a newly added command is covered at once: it must be granted
  // to main and refused to the other two labels.
  const shell::RuntimeAuthority authority(permission_table());
  for (const auto& row : all_commands()) {
    SCOPED_TRACE(row->name());
    EXPECT_TRUE(authority.check_app_command(row->name(), "main", "main"));
    for (const char* window : {"overlay", "my_window"}) {
      const auto refused = authority.check_app_command(row->name(), window, window);
      ASSERT_FALSE(refused);
      EXPECT_EQ(refused.error(), "Command " + std::string(row->name()) + " not allowed by ACL");
    }
  }
  // Picks out pairs where the answer depends on the window: get_monitors is admitted from
  // capture_toolbar but refused from record_overlay.
  const struct {
    const char* command;
    const char* window;
    bool admitted;
  } cases[] = {
      {"get_monitors", "capture_toolbar", true},
      {"get_open_windows", "capture_toolbar", true},
      {"set_close_to_tray", "record_controls", true},
      {"set_close_to_tray", "region_overlay", true},
      {"capture_window", "capture_toolbar", false},
      {"delete_video_files", "capture_toolbar", false},
      {"read_tracking_data", "region_overlay", false},
      {"stop_recording", "record_controls", false},
      {"get_monitors", "record_overlay", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(authority.check_app_command(c.command, c.window, c.window).has_value(), c.admitted)
        << c.command << " in " << c.window;
  }
  // Names the table does not know are left to the command handler, which refuses them.
  EXPECT_TRUE(authority.check_app_command("lq_test_echo", "overlay", "overlay"));
}

// Looks at the patterns a call ends up with rather than at the table. allowed() and denied() take
// a field name, "path" for files and "url" for links, and return the values under it.
TEST(PermissionTableTest, ScopesAnAdmittedCallIsHeldTo) {
  const shell::RuntimeAuthority authority(permission_table());
  auto read = authority.check("plugin:fs|read_file", "main", "main").value();
  EXPECT_EQ(read.allowed("path"), std::vector<std::string>{"**"});
  const auto denied = read.denied("path");
  // Only membership is checked, so the deny list may grow or be reordered without touching this
  // test.
  EXPECT_NE(std::find(denied.begin(), denied.end(), "$HOME/.ssh/**"), denied.end());
  EXPECT_NE(std::find(denied.begin(), denied.end(), "$XDG_CONFIG_HOME/autostart/**"), denied.end());

  auto open = authority.check("plugin:opener|open_url", "main", "main").value();
  // These four are the opener's global scope, so an admitted call is given its plugin's global
  // patterns along with any command scope.
  EXPECT_EQ(open.allowed("url"),
            (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  // Listing and making folders get the file scope too, not only fs's empty global one (which
  // refused every folder, allowed ones included).
  for (const char* command : {"plugin:fs|mkdir", "plugin:fs|read_dir"}) {
    SCOPED_TRACE(command);
    auto folders = authority.check(command, "main", "main").value();
    EXPECT_EQ(folders.allowed("path"), std::vector<std::string>{"**"});
    const auto refused = folders.denied("path");
    EXPECT_NE(std::find(refused.begin(), refused.end(), "$HOME/.ssh/**"), refused.end());
  }
}

}  // namespace
}  // namespace lumaquill
