/*
 * Saves small byte strings as screenshots in a temporary folder and checks where they land, what
 * they are called and what remains after a failure. Most tests call write_screenshot with a fixed
 * time, so the file name is known in advance; save_image, which takes no time, is checked by its
 * folder and contents. The bytes need not be a real PNG, as they are written unchanged. Tests that
 * depend on HOME, the configuration folder or the working directory change them for the whole
 * process and must put them back.
 */
#include "commands/capture/screenshot_file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "commands/capture/capture_commands.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace lumaquill::commands::capture {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

class ScreenshotFileTest : public ::testing::Test {
 protected:
  static std::string contents(const fs::path& p) {
    // A file that cannot be opened reads as an empty string, so comparing with non-empty text also
    // proves that the file exists.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::tm at(int h, int m, int s) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 11 is December. The fields not set here
    // stay zero.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 15;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    return t;
  }
  static std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

  testing::TempFolder folder{"lq-save"};
  // Initialised from folder, so it has to be declared after it.
  const fs::path root = folder.path();
};

TEST_F(ScreenshotFileTest, NamesCarryTheLocalTimeToTheSecond) {
  EXPECT_EQ(screenshot_file_name(at(6, 30, 1)), "Lumaquill_2026-12-15_06-30-01.png");
  EXPECT_EQ(screenshot_file_name(at(23, 5, 9), 2), "Lumaquill_2026-12-15_23-05-09 (2).png");
}

TEST_F(ScreenshotFileTest, SavesOfTheSameSecondAreAllKept) {
  // One fixed time for the three saves forces the names to collide, whatever the speed of the
  // machine. The first name has no number and the next ones count from 2.
  const std::tm now = at(6, 30, 1);
  std::vector<fs::path> written;
  for (std::string_view text : {"first", "second", "third"}) {
    auto r = write_screenshot(bytes(text), root, now);
    ASSERT_TRUE(r.has_value()) << r.error();
    written.push_back((*r));
  }
  EXPECT_EQ(written[0], root / "Lumaquill_2026-12-15_06-30-01.png");
  EXPECT_EQ(written[1], root / "Lumaquill_2026-12-15_06-30-01 (2).png");
  EXPECT_EQ(written[2], root / "Lumaquill_2026-12-15_06-30-01 (3).png");
  EXPECT_EQ(contents(written[0]), "first");
  EXPECT_EQ(contents(written[1]), "second");
  EXPECT_EQ(contents(written[2]), "third");
}

TEST_F(ScreenshotFileTest, CreatesMissingFoldersAndWritesIntoTheDeepest) {
  const fs::path deep = root / "a" / "b" / "c";
  auto r = write_screenshot(bytes("png"), deep, at(1, 2, 3));
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ((*r).parent_path(), deep);
  EXPECT_EQ(contents((*r)), "png");
}

TEST_F(ScreenshotFileTest, AnEmptyFolderIsTheWorkingDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(root);
  auto r = write_screenshot(bytes("x"), fs::path(), at(1, 2, 3));
  // Restored before the first assertion, because a failing ASSERT returns at once and would leave
  // later tests in a folder that is about to go.
  fs::current_path(before);
  ASSERT_TRUE(r.has_value()) << r.error();
  // The path comes back relative, just as the folder was given.
  EXPECT_EQ((*r), fs::path("Lumaquill_2026-12-15_01-02-03.png"));
  EXPECT_TRUE(fs::exists(root / "Lumaquill_2026-12-15_01-02-03.png"));
}

TEST_F(ScreenshotFileTest, FileSystemErrorsAreReported) {
  // A regular file stands where a parent folder is needed, so the folder cannot be created.
  std::ofstream(root / "file") << "not a folder";
  auto r = write_screenshot(bytes("x"), root / "file" / "sub", at(1, 2, 3));
  ASSERT_TRUE(!r);
  EXPECT_FALSE(r.error().empty());
}

TEST_F(ScreenshotFileTest, SaveImageDefaultsToThePicturesFolder) {
  // The user's Pictures folder is named in user-dirs.dirs and has no Lumaquill folder yet.
  fs::create_directories(root / "home" / "Bilder");
  fs::create_directories(root / "config");
  // $HOME is written literally and has to be expanded from the HOME set below, not from the real
  // one.
  std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  ScopedEnv home("HOME", (root / "home").string());
  ScopedEnv config("XDG_CONFIG_HOME", (root / "config").string());
  const auto result = save_image(bytes("picture"), std::nullopt);
  ASSERT_TRUE(result.has_value()) << result.error();
  const fs::path written = result->get<std::string>();
  EXPECT_EQ(written.parent_path(), root / "home" / "Bilder" / "Lumaquill");
  EXPECT_EQ(contents(written), "picture");
  // A target folder is used as given, with no subfolder added.
  const auto targeted = save_image(bytes("t"), (root / "mine").string());
  ASSERT_TRUE(targeted.has_value());
  EXPECT_EQ(fs::path(targeted->get<std::string>()).parent_path(), root / "mine");
}

TEST_F(ScreenshotFileTest, ProtectedFoldersAreRefusedAfterTheyAreMadeCanonical) {
  const fs::path home = root / "home", config = root / "config";
  fs::create_directories(home / ".ssh");
  fs::create_directories(config);  // no autostart folder yet
  fs::create_directory_symlink(home / ".ssh", root / "keys-link");
  fs::create_directory_symlink(config, root / "config-link");
  ScopedEnv home_env("HOME", home.string());
  ScopedEnv config_env("XDG_CONFIG_HOME", config.string());
  // Covers the folders themselves, paths below them, one that does not exist yet, links to them or
  // to their parent, and a detour through "..". The autostart folder under ~/.config is refused
  // too, although XDG_CONFIG_HOME points elsewhere.
  const fs::path refused[] = {
      home / ".ssh",
      home / ".ssh" / "shots",
      config / "autostart",
      home / ".config" / "autostart",
      root / "keys-link",
      root / "keys-link" / "shots",
      root / "config-link" / "autostart",
      home / "Pictures" / ".." / ".ssh",
  };
  for (const fs::path& folder : refused) {
    auto r = write_screenshot(bytes("png"), folder, at(1, 2, 3));
    ASSERT_TRUE(!r) << folder;
    // The message repeats the path as it was given, not the resolved one.
    EXPECT_EQ(r.error(), "forbidden path: " + folder.string());
  }
  // The refusal must come before anything is created, including the missing parents of the refused
  // paths.
  EXPECT_TRUE(fs::is_empty(home / ".ssh"));
  EXPECT_FALSE(fs::exists(config / "autostart"));
  EXPECT_FALSE(fs::exists(home / ".config"));
  EXPECT_FALSE(fs::exists(home / "Pictures"));
  // The command refuses the same way, and a link to an allowed folder still works.
  const auto command = save_image(bytes("png"), (root / "keys-link").string());
  ASSERT_TRUE(!command);
  EXPECT_EQ(command.error(), "forbidden path: " + (root / "keys-link").string());
  fs::create_directory_symlink(root, root / "root-link");
  EXPECT_TRUE(
      (write_screenshot(bytes("png"), root / "root-link" / "shots", at(1, 2, 3))).has_value());
}

TEST_F(ScreenshotFileTest, AFullDiskNamesTheFileAndLeavesNothingBehind) {
  const fs::path disk = root / "disk";
  fs::create_directory(disk);
  // Mounting needs privileges that an ordinary user may lack, so the test is skipped when it
  // fails.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  }
  // Runs on every way out, including a failed ASSERT, and before the fixture removes its folder.
  // MNT_DETACH unmounts even if something still holds a file open there.
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  // 1 << 20 bytes is 1 MiB, sixteen times the 64 KiB disk, so the write runs out of space partway.
  const std::vector<std::uint8_t> picture(1 << 20, 0x42);
  const std::string file_name = screenshot_file_name(at(1, 2, 3));

  const fs::path fresh = disk / "shots" / "today";
  auto r = write_screenshot(picture, fresh, at(1, 2, 3));
  ASSERT_TRUE(!r);
  EXPECT_EQ(r.error(), (fresh / file_name).string() + ": No space left on device");
  EXPECT_TRUE(fs::is_empty(disk));  // the folders the save made are gone too

  // A folder that was there before stays; only the file goes.
  fs::create_directory(disk / "kept");
  r = write_screenshot(picture, disk / "kept", at(1, 2, 3));
  ASSERT_TRUE(!r);
  EXPECT_TRUE(fs::is_directory(disk / "kept"));
  EXPECT_TRUE(fs::is_empty(disk / "kept"));
}

}  // namespace
}  // namespace lumaquill::commands::capture
