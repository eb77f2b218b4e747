/*
 * Checks how the user's folders are found: first the parsing of user-dirs text into a map, then
 * the lookup that uses such a file and falls back to English names. The lookup is tested with
 * explicit home and config folders and again with both taken from the environment. The second test
 * builds up its state step by step, so the order of its checks matters.
 */
#include "platform/folders/known_folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "scoped_env.h"
#include "temp_folder.h"

namespace lumaquill::platform {
namespace {

namespace fs = std::filesystem;

TEST(UserDirsTest, Parse) {
  // The key is what stands between "XDG_" and "_DIR". A line that does not qualify is skipped
  // without stopping the ones after it. In values a backslash escapes the next character, so \$x
  // becomes $x, and a trailing slash is dropped.
  const auto dirs = parse_user_dirs(
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
      "  XDG_VIDEOS_DIR = \"/media/store/Videos/\"\n"
      "XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\" \\\\ \\$x\"\n"
      "XDG_PUBLICSHARE_DIR=\"$HOME\"\n"
      "XDG_TEMPLATES_DIR=\"relative/Templates\"\n"  // only $HOME/ or / may start a value
      "XDG_DOCUMENTS_DIR=\"$HOMEWORK/Docs\"\n"
      "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\n"  // unterminated
      "XDG_DIR=\"/x\"\n"
      "OTHER_PICTURES_DIR=\"/x\"\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n",  // a later line wins
      "/home/u");
  // The whole map is compared, so a skipped line must not leave even an empty entry.
  EXPECT_EQ(dirs, (std::map<std::string, fs::path, std::less<>>{
                      {"DESKTOP", "/home/u/Schreibtisch"},
                      {"PICTURES", "/home/u/Bilder"},
                      {"VIDEOS", "/media/store/Videos"},
                      {"MUSIC", "/home/u/My \"Music\" \\ $x"},
                      {"PUBLICSHARE", "/home/u"},
                  }));
}

TEST(UserDirsTest, KnownFolderFallsBackToEnglishNames) {
  const testing::TempFolder folder("lq-dirs");
  const fs::path root = folder.path();
  // The config folder holds no file yet and home is never created: the fallback names need
  // neither.
  fs::create_directories(root / "config");
  const fs::path home = root / "home";
  EXPECT_EQ(known_folder(KnownFolder::Pictures, home, root / "config"), home / "Pictures");
  EXPECT_EQ(known_folder(KnownFolder::Download, home, root / "config"), home / "Downloads");

  // The temporary stream closes at the end of this statement, so the line is on disk before the
  // next lookup.
  std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  EXPECT_EQ(known_folder(KnownFolder::Pictures, home, root / "config"), home / "Bilder");
  // The fallback works for each folder by itself: the file exists but has no entry for videos.
  EXPECT_EQ(known_folder(KnownFolder::Videos, home, root / "config"), home / "Videos");

  // The environment form reads HOME and XDG_CONFIG_HOME.
  testing::ScopedEnv h("HOME", home.string());
  testing::ScopedEnv c("XDG_CONFIG_HOME", (root / "config").string());
  EXPECT_EQ(known_folder(KnownFolder::Pictures), home / "Bilder");
  testing::ScopedEnv relative("XDG_CONFIG_HOME", "config");  // ignored: not absolute
  // With the relative value ignored, the "Bilder" entry in the config folder is no longer found
  // and the English name returns.
  EXPECT_EQ(known_folder(KnownFolder::Pictures), home / "Pictures");
}

}  // namespace
}  // namespace lumaquill::platform
