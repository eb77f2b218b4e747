/*
 * Checks the desktop entry that starts the program at login, from its text up to a real launch.
 * The first tests compare strings: the whole entry, the quoting of the program path and the
 * reading of Hidden. The file tests then write, switch off and delete the entry in a temporary
 * config folder, and let GLib load and launch it for programs in folders with awkward names. The
 * launched script reports the path it was run by, which closes the circle back to the path that
 * was quoted.
 */
#include "shell/desktop/autostart.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/glib_ptr.h"
#include "temp_folder.h"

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

// A backslash in the path passes both escaping steps: quoting makes two of it, the string escape
// four. A percent sign is doubled because a single one begins a field code in Exec, and a newline
// becomes a backslash and an n, which keeps the value on one line.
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
  for (const Case& c : cases) EXPECT_EQ(quote_exec_argument(c.path), c.exec) << c.path;

  EXPECT_EQ(autostart_exec_value("/opt/a b/lumaquill"), R"("/opt/a b/lumaquill")");
  // With a percent sign in the path, env becomes the first word, a plain command name, and the
  // quoted path is only its argument.
  EXPECT_EQ(autostart_exec_value("/opt/100%/lumaquill"), R"(env "/opt/100%%/lumaquill")");
}

// Spaces around the equals sign and CRLF line ends do not hide the key, X-Hidden is a different
// key, and a Hidden under a later group says nothing about the entry itself.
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
  const lumaquill::testing::TempFolder temp("lq-autostart");
  const fs::path config = temp.path() / "config";
  const fs::path entry = config / "autostart" / "Lumaquill.desktop";
  EXPECT_FALSE(autostart_enabled(config));
  EXPECT_TRUE(disable_autostart(config).has_value());  // absent: no error

  ASSERT_TRUE(enable_autostart(config, "/usr/bin/lumaquill").has_value());
  EXPECT_TRUE(autostart_enabled(config));
  EXPECT_EQ(std::distance(fs::directory_iterator(entry.parent_path()), {}), 1);  // no temp left
  { std::ofstream(entry, std::ios::app) << "Hidden=true\n"; }
  // The entry has a single group, so the appended line lands in it: the file is still there but
  // counts as off.
  EXPECT_FALSE(autostart_enabled(config));
  ASSERT_TRUE(enable_autostart(config, "/usr/bin/lumaquill").has_value());  // rewritten whole
  EXPECT_TRUE(autostart_enabled(config));

  EXPECT_TRUE(disable_autostart(config).has_value());
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(autostart_enabled(config));
}

// What a session manager built on GLib does at login: load the entry (which it skips when it
// cannot find the program) and launch it.
TEST(AutostartFileTest, TheDesktopLoadsAndLaunchesTheEntry) {
  const lumaquill::testing::TempFolder temp("lq-autostart-run");
  const fs::path root = temp.path();
  const fs::path config = root / "config";
  const fs::path launched = root / "launched";
  const char* folders[] = {"plain",      "Luma Quill",    "100%",   "50%u %f",    R"(say "hi")",
                           "cost $HOME", R"(back\slash)", "`tick`", "it's; a & b"};
  for (const char* folder : folders) {
    const fs::path program = root / folder / "lumaquill";
    fs::create_directories(program.parent_path());
    // The stand-in writes the path it was started by.
    {
      // The script writes under a .tmp name and then renames, so once the file exists its content
      // is complete and the wait below can rely on that.
      std::ofstream(program) << "#!/bin/sh\nprintf '%s' \"$0\" > '" << launched.string()
                             << ".tmp' && mv '" << launched.string() << ".tmp' '"
                             << launched.string() << "'\n";
    }
    fs::permissions(program, fs::perms::owner_all);
    // A file left by the previous folder would end the wait at once and be read as this folder's
    // answer.
    fs::remove(launched);
    ASSERT_TRUE(enable_autostart(config, program).has_value());

    const std::string entry = autostart_entry_path(config).string();
    const GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(entry.c_str()));
    if (info == nullptr) {
      ADD_FAILURE() << folder << ": the entry is not loaded";
      continue;
    }
    GErrorPtr error;
    const bool started = g_app_info_launch(G_APP_INFO(info.get()), nullptr, nullptr, out(error));
    if (!started) {
      ADD_FAILURE() << folder << ": " << error->message;
      continue;
    }
    // The launch does not wait for the script, so its file is polled for. After ten seconds
    // without it the text read below is empty, and the comparison fails with the folder's name.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(launched) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(launched);
    std::string started_as((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(started_as, program.string()) << folder;
  }
}

TEST(AutostartFileTest, CurrentExecutableIsThisProgram) {
  const fs::path exe = current_executable();
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_EQ(exe.filename(), "lumaquill_tests");
}

}  // namespace
}  // namespace lumaquill::shell
