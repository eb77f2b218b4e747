/*
 * Checks path rules at two levels: glob patterns against plain strings, then PathScope against
 * real files, folders and links. The fixture builds a home in a temporary folder and points HOME
 * at it. The deny patterns name variables, so the tests create their scope only after SetUp has
 * set the environment. As the scope allows "**", a refusal has to come from a deny pattern or from
 * the path itself being relative or missing.
 */
#include "platform/files/fs_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "temp_folder.h"

namespace lumaquill::platform {
namespace {

namespace fs = std::filesystem;

TEST(GlobMatchTest, Patterns) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"**", "/any/path/at/all", true},
      {"**", "/", true},
      {"/home/u/.ssh/**", "/home/u/.ssh/id_rsa", true},
      {"/home/u/.ssh/**", "/home/u/.ssh/keys/deep/id", true},
      {"/home/u/.ssh/**", "/home/u/.ssh", true},  // the folder itself
      {"/home/u/.ssh/**", "/home/u/.sshkeys/x", false},
      {"/home/u/.ssh/**", "/home/u/other/.ssh/x", false},
      {"/a/*.png", "/a/shot.png", true},
      {"/a/*.png", "/a/b/shot.png", false},  // "*" stays within one folder
      {"/a/?.txt", "/a/x.txt", true},
      {"/a/**/z", "/a/z", true},
      {"/a/**/z", "/a/b/c/z", true},
      {"/a/**/z", "/a/b/c/y", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_match_path(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
  }
}

class PathScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = root_ / "home";
    fs::create_directories(home_ / ".ssh");
    fs::create_directories(home_ / ".config" / "autostart");
    fs::create_directories(root_ / "videos");
    touch(home_ / ".ssh" / "id_ed25519");
    touch(home_ / ".config" / "autostart" / "x.desktop");
    touch(root_ / "videos" / "clip.mp4");
    fs::create_symlink(home_ / ".ssh" / "id_ed25519", root_ / "videos" / "link.mp4");
    fs::create_directory_symlink(home_, root_ / "home-link");
    // Copied into a string before setenv replaces HOME, because the pointer from getenv may not
    // survive that change.
    saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.c_str(), 1);
    // Unset, so that $XDG_CONFIG_HOME has to resolve to its default below HOME, which the variable
    // test expects.
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { setenv("HOME", saved_home_.c_str(), 1); }
  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

  PathScope scope() const {
    // No .aws or .gnupg folder is created here, so the scope must also cope with deny patterns for
    // folders that do not exist.
    return PathScope({"**"}, {"$HOME/.ssh/**", "$HOME/.aws/**", "$HOME/.gnupg/**",
                              "$XDG_CONFIG_HOME/autostart/**", "$HOME/.config/autostart/**"});
  }

  lumaquill::testing::TempFolder folder_{"lq-scope"};
  // Initialised from folder_, so it must stay declared after it: members are built in the order of
  // their declaration.
  const fs::path root_ = folder_.path();
  fs::path home_;
  std::string saved_home_;
};

// The rules apply to where a path leads, not to how it is written: videos/link.mp4 looks like an
// allowed clip but resolves to home/.ssh/id_ed25519, which a deny pattern covers.
TEST_F(PathScopeTest, DenyWinsAfterThePathIsMadeCanonical) {
  const PathScope s = scope();
  struct Case {
    fs::path path;
    bool allowed;
  } cases[] = {
      {root_ / "videos" / "clip.mp4", true},
      {home_ / ".ssh" / "id_ed25519", false},
      {home_ / ".ssh", false},
      {root_ / "videos" / ".." / "home" / ".ssh" / "id_ed25519", false},  // ".." escape
      {root_ / "videos" / "link.mp4", false},                             // symlink escape
      {root_ / "home-link" / ".ssh" / "id_ed25519", false},               // linked folder
      {home_ / ".config" / "autostart" / "x.desktop", false},
      {root_ / "videos" / "missing.mp4", false},  // reads need the file
      {"relative/clip.mp4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(s.allows_existing(c.path), c.allowed) << c.path;
}

TEST_F(PathScopeTest, VariablesResolveFromTheEnvironment) {
  EXPECT_EQ(resolve_path_variables("$HOME/.ssh/**"), home_.string() + "/.ssh/**");
  // SetUp removed the variable, so this is the fallback to .config below HOME.
  EXPECT_EQ(resolve_path_variables("$XDG_CONFIG_HOME/autostart/**"),
            home_.string() + "/.config/autostart/**");
  EXPECT_EQ(resolve_path_variables("$HOMEWARD/x"), "$HOMEWARD/x");  // not a variable
  EXPECT_EQ(resolve_path_variables("/plain/**"), "/plain/**");
}

}  // namespace
}  // namespace lumaquill::platform
