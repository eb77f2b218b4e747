/*
 * Checks the desktop entry that starts the program at login: its text, the quoting of its Exec
 * line, how a Hidden key switches it off, and the file written under a configuration folder. The
 * file test walks through one life of the entry, from absent to enabled, hidden, enabled again and
 * removed. The writing and removing calls return an empty string on success, otherwise an error
 * text.
 */
#include "shell/autostart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace lumaquill::shell {
namespace {

namespace fs = std::filesystem;

TEST(AutostartEntryTest, Text) {
  EXPECT_EQ(autostart_entry_text("/usr/bin/lumaquill"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Lumaquill\n"
            "Exec=\"/usr/bin/lumaquill\"\n"
            "X-GNOME-Autostart-enabled=true\n");
}

TEST(AutostartEntryTest, ExecQuoting) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/opt/Luma Quill/lumaquill", R"("/opt/Luma Quill/lumaquill")"},
      // Quoting escapes, then the string escape doubles every backslash.
      {R"(/a"b)", R"("/a\\"b")"},
      {"/a$HOME/`x`", R"("/a\\$HOME/\\`x\\`")"},
      {R"(/a\b)", R"("/a\\\\b")"},
      {"/100%/x", R"("/100%%/x")"},
      {"/a\nb", R"("/a\nb")"},
  };
  // For a path with one backslash, quoting makes it two and the string escape four. A percent sign
  // is doubled because Exec uses it to begin a field code, and a newline becomes a backslash and
  // an "n".
  for (const Case& c : cases) EXPECT_EQ(quote_exec_argument(c.path), c.exec) << c.path;
}

// Spaces around the equals sign and CRLF line ends are accepted, "X-Hidden" is a different key,
// and a Hidden key in a later group does not count. Empty text counts as active.
TEST(AutostartEntryTest, ActiveUnlessHiddenInTheMainGroup) {
  struct Case {
    const char* text;
    bool active;
  } cases[] = {
      {"[Desktop Entry]\nExec=x\n", true},
      {"[Desktop Entry]\nHidden=true\n", false},
      {"[Desktop Entry]\r\nHidden = true\r\n", false},
      {"[Desktop Entry]\nHidden=false\n", true},
      {"[Desktop Entry]\nX-Hidden=true\n", true},
      {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", true},
      {"", true},
  };
  for (const Case& c : cases) EXPECT_EQ(autostart_entry_active(c.text), c.active) << c.text;
}

TEST(AutostartFileTest, EnableDisable) {
  // The process id keeps test runs at the same time apart, and the removal clears what an earlier
  // run with the same id left.
  const fs::path config = fs::temp_directory_path() / ("lq-autostart-" + std::to_string(getpid()));
  fs::remove_all(config);
  const fs::path entry = config / "autostart" / "Lumaquill.desktop";
  EXPECT_FALSE(autostart_enabled(config));
  EXPECT_EQ(disable_autostart(config), "");  // absent: no error

  ASSERT_EQ(enable_autostart(config, "/usr/bin/lumaquill"), "");
  EXPECT_TRUE(autostart_enabled(config));
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), {}), 1);  // no temp left
  { std::ofstream(entry, std::ios::app) << "Hidden=true\n"; }
  // The stream closed at the end of its block, so the line is on disk by now. It falls in the main
  // group, the one group in the file.
  EXPECT_FALSE(autostart_enabled(config));
  ASSERT_EQ(enable_autostart(config, "/usr/bin/lumaquill"), "");  // rewritten whole
  EXPECT_TRUE(autostart_enabled(config));

  EXPECT_EQ(disable_autostart(config), "");
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(autostart_enabled(config));
  fs::remove_all(config);
}

TEST(AutostartFileTest, CurrentExecutableIsThisProgram) {
  const fs::path exe = current_executable();
  EXPECT_TRUE(exe.is_absolute());
  // Tied to the name of the test binary: renaming that target means changing this string.
  EXPECT_EQ(exe.filename(), "lumaquill_tests");
}

}  // namespace
}  // namespace lumaquill::shell
