/*
 * Runs save_project and prune_project_assets on real files in temporary folders and checks both
 * the replies and what is left on disk. A save takes a map from target name to source path, the
 * manifest's name and its text; a prune takes the names to keep and needs a manifest of the app in
 * the folder. The tests cover refused names and folders, repeated saves, leftovers of killed
 * saves, links and missing permissions. The last one goes through the registered commands, where
 * the prune relies on the manifest the save before it wrote.
 */
#include "editor/project_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/editor/project_commands.h"
#include "editor/editor_test_support.h"
#include "scoped_env.h"

namespace lumaquill::editor {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempFolder;
using testing::write_file;

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// the non-empty text expected by the callers.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Tells whether a file was touched: replacing it by another file gives a new inode, and rewriting
// it in place gives a new modification time. Either one alone would miss the other case.
struct Stamp {
  ino_t inode;
  struct timespec mtime;
};
// Uses lstat, so a link would be stamped itself and not the file it points at. A failure is
// recorded without ending the test, because gtest's ASSERT macros cannot be used in a function
// that returns a value.
Stamp stamp_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return {st.st_ino, st.st_mtim};
}

class ProjectFolderTest : public ::testing::Test {
 protected:
  TempFolder folder{"lq-project"};
  // Sources live in "recordings", apart from the project folders, so that a check on a project
  // folder's contents does not count them.
  fs::path source(const std::string& name, const std::string& content) {
    fs::create_directories(folder.path() / "recordings");
    return write_file(folder.path() / "recordings" / name, content);
  }
};

TEST_F(ProjectFolderTest, UnsafeMediaAndManifestNamesAreRefusedBeforeAnythingIsWritten) {
  const auto video = source("rec.mp4", "video").string();
  const fs::path dir = folder.path() / "p";
  // The errors repeat the name as it was given, so an empty name leaves the text ending after the
  // colon and space. The media rows have a good manifest name and the manifest rows a good media
  // name, so a row can fail for one reason only.
  const struct {
    std::string media_name;
    std::string manifest_name;
    std::string error;
  } cases[] = {
      {"", "p.lqp", "Unsafe destination name: "},
      {"../x.wav", "p.lqp", "Unsafe destination name: ../x.wav"},
      {"a\\b.wav", "p.lqp", "Unsafe destination name: a\\b.wav"},
      {"a/b.wav", "p.lqp", "Unsafe destination name: a/b.wav"},
      {"x..y.wav", "p.lqp", "Unsafe destination name: x..y.wav"},
      {"/abs.wav", "p.lqp", "Unsafe destination name: /abs.wav"},
      {"video.mp4", "../../x.lqp", "Unsafe manifest name: ../../x.lqp"},
      {"video.mp4", "/tmp/x.lqp", "Unsafe manifest name: /tmp/x.lqp"},
      {"video.mp4", "", "Unsafe manifest name: "},
      {"video.mp4", "project.json", "Unsafe manifest name: project.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.media_name + " / " + c.manifest_name);
    const auto saved = save_project(dir.string(), {{c.media_name, video}}, c.manifest_name, "{}");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), c.error);
    // The folder was not there before the call, so its absence shows that the names are checked
    // before the folder is made.
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_FALSE(fs::exists(folder.path() / "x.lqp"));
  }
  // No folder named is no folder: not the working folder.
  const auto nowhere = save_project("", {}, "p.lqp", "{}");
  ASSERT_FALSE(nowhere);
  // The text is the system's own for an empty path.
  EXPECT_EQ(nowhere.error(), "Failed to create project folder: No such file or directory");
  EXPECT_FALSE(fs::exists("p.lqp"));
  // An entry without a source is skipped whatever its name.
  ASSERT_TRUE(save_project(dir.string(), {{"../x.wav", ""}}, "p.LQP", "{}"));
  // The manifest's extension is accepted in capitals too, and the file keeps the case it was
  // given.
  EXPECT_EQ(read_all(dir / "p.LQP"), "{}");
}

TEST_F(ProjectFolderTest, CopiesIntoNewFoldersWritesTheManifestAndASecondSaveCopiesNothing) {
  const auto video = source("rec.mp4", "video bytes");
  const auto tone = source("rec.wav", "wav bytes");
  // None of these three levels exists yet; the save has to make the parents as well.
  const fs::path dir = folder.path() / "a" / "b" / "Project";
  // A std::map is walked in name order, not in the order written here, which is why
  // "audio_sys.wav" comes before "video.mp4" in the copied list below.
  const std::map<std::string, std::string> media{
      {"video.mp4", video.string()},
      {"audio_sys.wav", tone.string()},
      {"webcam.mp4", (folder.path() / "gone.mp4").string()}};
  const auto first = save_project(dir.string(), media, "Project.lqp", R"({"projectVersion":6})");
  ASSERT_TRUE(first) << first.error();
  // The UI moves only what was copied into the folder, and names what was missing.
  EXPECT_EQ(first->copied, (std::vector<std::string>{"audio_sys.wav", "video.mp4"}));
  // A source that is gone does not fail the save: it is reported by its target name and the other
  // files are still copied.
  EXPECT_EQ(first->missing, (std::vector<std::string>{"webcam.mp4"}));
  EXPECT_EQ(read_all(dir / "video.mp4"), "video bytes");
  EXPECT_EQ(read_all(dir / "audio_sys.wav"), "wav bytes");
  EXPECT_FALSE(fs::exists(dir / "webcam.mp4"));
  EXPECT_EQ(read_all(dir / "Project.lqp"), R"({"projectVersion":6})");

  // The UI's second save names the project's own copies as sources.
  const Stamp video_before = stamp_of(dir / "video.mp4");
  const Stamp tone_before = stamp_of(dir / "audio_sys.wav");
  // Source and target are now the same file. The stamps taken just before would show a copy onto
  // itself, whether it went through a new file or wrote in place.
  const std::map<std::string, std::string> again{
      {"video.mp4", (dir / "video.mp4").string()},
      {"audio_sys.wav", (dir / "audio_sys.wav").string()}};
  const auto second =
      save_project(dir.string(), again, "Project.lqp", R"({"projectVersion":6,"n":2})");
  ASSERT_TRUE(second) << second.error();
  // A file already in its place is neither copied nor missing, so both lists are empty although
  // two entries were given.
  EXPECT_TRUE(second->copied.empty());
  EXPECT_TRUE(second->missing.empty());
  for (const auto& [name, before] :
       {std::pair{"video.mp4", video_before}, {"audio_sys.wav", tone_before}}) {
    SCOPED_TRACE(name);
    const Stamp after = stamp_of(dir / name);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.mtime.tv_sec, before.mtime.tv_sec);
    EXPECT_EQ(after.mtime.tv_nsec, before.mtime.tv_nsec);
  }
  EXPECT_EQ(read_all(dir / "Project.lqp"), R"({"projectVersion":6,"n":2})");
  // Nothing half-written is left beside the files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

// A save killed during a copy leaves its hidden partial file; the next save into that folder
// removes it. Only files of the saves' own partial naming, regular files, left by a process that
// is gone: another save's under way (this process's, or a live one's) and the user's stay.
TEST_F(ProjectFolderTest, ASaveRemovesThePartialCopiesAKilledSaveLeft) {
  // A child that ends at once supplies the id of a process that has really existed and is gone.
  const pid_t gone = ::fork();
  // _exit skips the exit handlers and stream flushing, which would otherwise run a second time in
  // the child on state copied from the test program.
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  // Until it is waited for, an ended child stays in the process table as a zombie and its id still
  // answers as existing.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(::getpid());
  const fs::path dir = folder.path() / "Project";
  fs::create_directories(dir);
  // The naming is a dot, the target's name, ".partial-", the process id, a dash and a number, as
  // in ".video.mp4.partial-1234-0". The manifest's partial files follow it too.
  const std::vector<std::string> left = {".video.mp4.partial-" + dead + "-0",
                                         ".Project.lqp.partial-" + dead + "-3"};
  // Each name breaks one condition. In order: this process's id, the id of process 1, which is
  // running, no leading dot, a counter that is not a number, no counter, a folder, and a link.
  const std::vector<std::string> kept = {
      ".video.mp4.partial-" + alive + "-0", ".video.mp4.partial-1-0",
      "video.mp4.partial-" + dead + "-0",   ".video.mp4.partial-" + dead + "-x",
      ".video.mp4.partial-" + dead,         ".folder.partial-" + dead + "-0",
      ".link.mp4.partial-" + dead + "-0"};
  for (const auto& name : left) write_file(dir / name, std::string(1 << 16, 'p'));
  for (const auto& name : kept) {
    if (name.starts_with(".folder")) {
      fs::create_directory(dir / name);
    } else if (name.starts_with(".link")) {
      // The link leads to a regular file, so a check that followed it would take it for a
      // leftover.
      fs::create_symlink(source("elsewhere.mp4", "the user's"), dir / name);
    } else {
      write_file(dir / name, "the user's");
    }
  }
  const auto saved = save_project(dir.string(), {{"video.mp4", source("rec.mp4", "v").string()}},
                                  "Project.lqp", "{}");
  ASSERT_TRUE(saved) << saved.error();
  // symlink_status looks at the entry itself. Plain exists() would follow the link and answer for
  // its target.
  for (const auto& name : left) EXPECT_FALSE(fs::exists(fs::symlink_status(dir / name))) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
  EXPECT_EQ(read_all(dir / "video.mp4"), "v");
}

// A link at a target is replaced by the copy: the file it pointed at is never written through.
TEST_F(ProjectFolderTest, ALinkAtATargetIsReplacedNotFollowed) {
  const auto video = source("rec.mp4", "new video");
  const fs::path dir = folder.path() / "p";
  fs::create_directories(dir);
  // Both targets point at this one file, so a write through either the media copy or the manifest
  // would change it.
  const auto outside = write_file(folder.path() / "precious.txt", "keep me");
  fs::create_symlink(outside, dir / "video.mp4");
  fs::create_symlink(outside, dir / "p.lqp");
  ASSERT_TRUE(save_project(dir.string(), {{"video.mp4", video.string()}}, "p.lqp", "{}"));
  EXPECT_EQ(read_all(outside), "keep me");
  // Reading the content is not enough, since read_all follows links; the entry must also have
  // stopped being one.
  EXPECT_FALSE(fs::is_symlink(dir / "video.mp4"));
  EXPECT_EQ(read_all(dir / "video.mp4"), "new video");
  EXPECT_FALSE(fs::is_symlink(dir / "p.lqp"));
  EXPECT_EQ(read_all(dir / "p.lqp"), "{}");
}

TEST_F(ProjectFolderTest, AProjectFolderInADeniedFolderIsRefusedAndNotMade) {
  // The denied folder lies under the home folder, so HOME is moved into the temporary one and the
  // user's real .ssh stays out of the test.
  const testing::ScopedEnv home("HOME", folder.path().string());
  const fs::path dir = folder.path() / ".ssh" / "Project";
  const auto saved = save_project(dir.string(), {}, "p.lqp", "{}");
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "forbidden path: " + dir.string());
  // Even the missing parent must not be made on the way to a refusal.
  EXPECT_FALSE(fs::exists(folder.path() / ".ssh"));
  // Also when reached through a link and "..".
  fs::create_directories(folder.path() / ".ssh");
  fs::create_symlink(folder.path() / ".ssh", folder.path() / "keys");
  // The path reads as x/../keys/Project but leads to .ssh/Project, so comparing its text with the
  // denied folder would not find it.
  const std::string sneaky = (folder.path() / "x" / ".." / "keys" / "Project").string();
  fs::create_directories(folder.path() / "x");
  const auto through = save_project(sneaky, {}, "p.lqp", "{}");
  ASSERT_FALSE(through);
  // The error carries the path as the caller wrote it, not the resolved one.
  EXPECT_EQ(through.error(), "forbidden path: " + sneaky);
  // The folder exists by now, so the proof is that no "Project" was made in it.
  EXPECT_TRUE(fs::is_empty(folder.path() / ".ssh"));
}

TEST_F(ProjectFolderTest, AFolderTheUserMayNotWriteFailsWithTheSystemsText) {
  const auto video = source("rec.mp4", "video");
  const fs::path locked = folder.path() / "locked";
  // "Project" is made before the permissions are taken away, so one save fails at making its
  // folder and the other gets as far as copying.
  fs::create_directories(locked / "Project");
  ::chmod(folder.path().c_str(), 0777);
  ::chmod((folder.path() / "recordings").c_str(), 0755);
  ::chmod(video.c_str(), 0644);
  ::chmod(locked.c_str(), 0555);
  ::chmod((locked / "Project").c_str(), 0555);
  // Root is not held back by permission bits, so the saves must run as an ordinary user. Both
  // results are joined into one string and compared afterwards.
  const auto outcome = testing::as_unprivileged([&] {
    const auto made = save_project((locked / "New").string(), {}, "p.lqp", "{}");
    const auto copied =
        save_project((locked / "Project").string(), {{"video.mp4", video.string()}}, "p.lqp", "{}");
    return (made ? "ok" : made.error()) + "\n" + (copied ? "ok" : copied.error());
  });
  ::chmod(locked.c_str(), 0755);
  ::chmod((locked / "Project").c_str(), 0755);
  // Skipping returns from the test, so it comes after the permissions are restored.
  if (!outcome) GTEST_SKIP() << "no unprivileged user to run as";
  EXPECT_EQ(*outcome,
            "Failed to create project folder: Permission denied\n"
            "Failed to copy video.mp4: Permission denied");
  // The manifest could not be written here either; that the error names video.mp4 shows the media
  // are copied first.
  EXPECT_FALSE(fs::exists(locked / "Project" / "p.lqp"));
}

TEST_F(ProjectFolderTest, PruneRemovesOnlyUnkeptGeneratedMediaAndReportsTheirCaseOnDisk) {
  const fs::path dir = folder.path() / "p";
  // The name starts like generated media, but it is a folder and must stay.
  fs::create_directories(dir / "card_old");
  // Only "Video.MP4" and "audio_sys.wav" are on the first keep list. The other seven stay because
  // their names do not count as generated media, close as "card_mix.wav" and "vo_123.mp3" come.
  const char* kept[] = {"Video.MP4", "VO_MIX.WAV",   "card_mix.wav", "project.json", "Old.LQP",
                        "notes.txt", "my_video.mp4", "vo_123.mp3",   "audio_sys.wav"};
  const char* removed[] = {"card_x_bg.png", "vo_123_abcde.wav", "tracking.json", "video.mkv",
                           "audio_mic.wav", "webcam.mp4",       "Music.OGG"};
  // This also writes "x" into Old.LQP, so the real manifest text has to be written after it.
  for (const char* name : kept) write_file(dir / name, "x");
  write_file(dir / "Old.LQP", R"({"app": "Lumaquill"})");  // what makes it a project's folder
  for (const char* name : removed) write_file(dir / name, "x");
  write_file(folder.path() / "outside.wav", "x");
  fs::create_symlink(folder.path() / "outside.wav", dir / "vo_link.wav");

  // "vo_link.WAV" differs in case from the link on disk and so does not keep it.
  auto pruned = prune_project_assets(dir.string(), {"Video.MP4", "audio_sys.wav", "vo_link.WAV"});
  ASSERT_TRUE(pruned) << pruned.error();
  std::vector<std::string> got = *pruned, want(std::begin(removed), std::end(removed));
  want.push_back("vo_link.wav");  // a link to a regular file counts as one; only the link goes
  // A directory is listed in no fixed order, so both lists are sorted before they are compared.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir / "card_old"));
  EXPECT_TRUE(fs::exists(folder.path() / "outside.wav"));

  // The keep list is exact: "video.mp4" does not keep "Video.MP4".
  pruned = prune_project_assets(dir.string(), {"video.mp4"});
  ASSERT_TRUE(pruned);
  std::sort(pruned->begin(), pruned->end());
  // "audio_sys.wav" goes as well, being absent from this list. The second prune is allowed because
  // the first left Old.LQP in place.
  EXPECT_EQ(*pruned, (std::vector<std::string>{"Video.MP4", "audio_sys.wav"}));
}

// A folder is ours only with our manifest in it: the user's own folder keeps its video.mp4 and
// music.mp3 whatever another program's files there are called.
TEST_F(ProjectFolderTest, PruneRefusesAFolderWithoutOurManifest) {
  // A null name stands for no manifest at all. The others have the right kind of file name but no
  // usable proof: no "app", another app, an array in place of an object, a missing closing brace,
  // and nesting 100,000 deep.
  const struct {
    const char* name;
    std::string text;
  } manifests[] = {
      {nullptr, ""},
      {"Other.lqp", "{}"},
      {"Other.lqp", R"({"app": "Another"})"},
      {"project.json", R"(["app", "Lumaquill"])"},
      {"Broken.lqp", R"({"app": "Lumaquill")"},
      // Beyond the depth every JSON read is held to.
      {"Deep.lqp", R"({"app": "Lumaquill", "edit": )" + std::string(100'000, '[') +
                       std::string(100'000, ']') + "}"},
  };
  for (const auto& m : manifests) {
    SCOPED_TRACE(m.name ? m.name : "(none)");
    // A new folder for each case keeps one case's manifest from being found by the next.
    TempFolder own{"lq-own"};
    write_file(own.path() / "video.mp4", "mine");
    write_file(own.path() / "music.mp3", "mine too");
    if (m.name) write_file(own.path() / m.name, m.text);
    // The keep list is empty, so the refusal is all that protects the two files.
    const auto pruned = prune_project_assets(own.path().string(), {});
    ASSERT_FALSE(pruned);
    EXPECT_EQ(pruned.error(), "Not a project folder (no project manifest): " + own.path().string());
    EXPECT_EQ(read_all(own.path() / "video.mp4"), "mine");
    EXPECT_EQ(read_all(own.path() / "music.mp3"), "mine too");
  }
}

TEST_F(ProjectFolderTest, PruneOfAMissingFolderOrAFile) {
  // A path that exists but is a file gets the same answer as one that does not exist.
  for (const fs::path& dir : {folder.path() / "none", write_file(folder.path() / "f", "x")}) {
    const auto pruned = prune_project_assets(dir.string(), {});
    ASSERT_FALSE(pruned);
    EXPECT_EQ(pruned.error(), "Project folder does not exist");
  }
}

TEST_F(ProjectFolderTest, TheCommandsAnswerThroughTheirRegistrations) {
  testing::EditorTestContext context;
  const auto rows = commands::editor::project_commands();
  const fs::path dir = folder.path() / "p";
  const auto video = source("rec.mp4", "video");
  // The media arrive as a JSON object from target name to source path, and the manifest as ready
  // text that is written unchanged.
  const auto saved = testing::call_command(rows, context, "save_project",
                                           {{"dir", dir.string()},
                                            {"media", {{"video.mp4", video.string()}}},
                                            {"manifestName", "p.lqp"},
                                            {"projectJson", R"({"app":"Lumaquill"})"}});
  EXPECT_TRUE(saved.ok) << saved.value;
  EXPECT_EQ(saved.value, (json{{"copied", {"video.mp4"}}, {"missing", json::array()}}));
  EXPECT_EQ(read_all(dir / "p.lqp"), R"({"app":"Lumaquill"})");
  // Works on the folder saved just above: its manifest names the app, and with nothing to keep,
  // the copied video is removed.
  const auto pruned = testing::call_command(rows, context, "prune_project_assets",
                                            {{"dir", dir.string()}, {"keep", json::array()}});
  EXPECT_TRUE(pruned.ok);
  EXPECT_EQ(pruned.value, json::array({"video.mp4"}));
  const auto refused = testing::call_command(rows, context, "save_project",
                                             {{"dir", dir.string()},
                                              {"media", json::object()},
                                              {"manifestName", "../../x.lqp"},
                                              {"projectJson", "{}"}});
  EXPECT_FALSE(refused.ok);
  // A refused command carries the plain error text as its value.
  EXPECT_EQ(refused.value, "Unsafe manifest name: ../../x.lqp");
}

}  // namespace
}  // namespace lumaquill::editor
