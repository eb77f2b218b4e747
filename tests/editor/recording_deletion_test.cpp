/*
 * Deletes sets of recording files through delete_recording_files and checks the result, the
 * console lines and the folder afterwards. The set is checked as a whole first: one file that does
 * not belong to the recording refuses the call. After that the files are tried in the order video,
 * system audio, microphone audio, tracking, and a failure is collected while the rest go on.
 * RecordingConsole keeps the lines so that their order and stream can be compared. The last test
 * sends the same work through the registered command.
 */
#include "editor/recording_deletion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/editor/video_file_commands.h"
#include "editor/editor_test_support.h"
#include "platform/files/path_policy.h"

namespace lumaquill::editor {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using testing::write_file;

// Keeps each line without its line feed, which every line must end with.
class RecordingConsole final : public Console {
 public:
  // The prefix records which stream a line went to, since both streams share one list.
  void out(std::string_view line) override { keep("out: ", line); }
  void err(std::string_view line) override { keep("err: ", line); }
  // One list for both streams keeps the order in which their lines were written, which two lists
  // would lose.
  std::vector<std::string> lines;

 private:
  void keep(const char* stream, std::string_view line) {
    // A missing line feed marks the test as failed but does not stop it, so the line is still
    // kept, unshortened, for the comparison.
    EXPECT_TRUE(line.ends_with('\n')) << line;
    if (line.ends_with('\n')) line.remove_suffix(1);
    lines.push_back(stream + std::string(line));
  }
};

class RecordingDeletionTest : public ::testing::Test {
 protected:
  // Makes a small file in the test's folder and gives its full path, the form in which the
  // messages repeat it.
  std::string file(const std::string& name) {
    return write_file(folder.path() / name, "x").string();
  }
  TempFolder folder{"lq-delete"};
  RecordingConsole console;
  const platform::PathScope scope = platform::command_path_scope();
};

TEST_F(RecordingDeletionTest, DeletesWhatIsThereAndReportsEachFile) {
  // The fields are filled by position: video, system audio, microphone audio, tracking.
  const RecordingFiles files{
      file("recording_2026-01-02_03-04-05.mp4"), file("audio_system_2026-01-02_03-04-05.wav"),
      file("audio_mic_2026-01-02_03-04-05.wav"), file("tracking_2026-01-02_03-04-05.json")};
  ASSERT_TRUE(delete_recording_files(scope, files, console));
  EXPECT_EQ(console.lines, (std::vector<std::string>{
                               "out: Deleted video file: " + files.video,
                               "out: Deleted system audio file: " + files.system_audio,
                               "out: Deleted microphone audio file: " + files.microphone_audio,
                               "out: Deleted tracking data file: " + files.tracking,
                               "out: Successfully deleted 4 file(s)",
                           }));
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST_F(RecordingDeletionTest, AFileAlreadyGoneAndEmptyPathsAreNoFailure) {
  // Only the path is built here; no file is made at it.
  const std::string gone = (folder.path() / "recording_2026-01-02_03-04-05.mp4").string();
  const RecordingFiles files{gone, file("audio_system_2026-01-02_03-04-05.wav"), "", ""};
  ASSERT_TRUE(delete_recording_files(scope, files, console));
  EXPECT_EQ(console.lines,
            (std::vector<std::string>{
                "out: video file not found (may have been manually deleted): " + gone,
                "out: Deleted system audio file: " + files.system_audio,
                "out: Successfully deleted 1 file(s)",
            }));
}

// A failure does not stop the files after it; every failure is in the one text.
TEST_F(RecordingDeletionTest, GoesOnPastFailuresAndJoinsThem) {
  const std::string video = (folder.path() / "recording_2026-01-02_03-04-05.mp4").string();
  fs::create_directory(video);  // something that is not a file where the video should be
  const std::string tracking = (folder.path() / "tracking_2026-01-02_03-04-05.json").string();
  fs::create_directory(tracking);
  // The things that cannot be deleted stand first and last, so the two files between them show
  // that the work goes on after the first failure.
  const RecordingFiles files{video, file("audio_system_2026-01-02_03-04-05.wav"),
                             file("audio_mic_2026-01-02_03-04-05.wav"), tracking};
  const auto result = delete_recording_files(scope, files, console);
  ASSERT_FALSE(result);
  // The ending is the system's text for trying to unlink a folder.
  const std::string first = "Failed to delete video file: " + video + " - Is a directory";
  const std::string last = "Failed to delete tracking data file: " + tracking + " - Is a directory";
  EXPECT_EQ(result.error(), "Failed to delete some files: " + first + "; " + last);
  // Two files were deleted, yet there is no "Successfully deleted" line: that total is written
  // only when nothing failed. Failures go to the error stream in their place among the others.
  EXPECT_EQ(console.lines, (std::vector<std::string>{
                               "err: " + first,
                               "out: Deleted system audio file: " + files.system_audio,
                               "out: Deleted microphone audio file: " + files.microphone_audio,
                               "err: " + last,
                           }));
}

TEST_F(RecordingDeletionTest, AFileInAFolderTheUserMayNotChangeIsPermissionDenied) {
  const fs::path locked = folder.path() / "locked";
  fs::create_directory(locked);
  const std::string video = write_file(locked / "recording_2026-01-02_03-04-05.mp4", "x").string();
  const std::string tone =
      write_file(locked / "audio_system_2026-01-02_03-04-05.wav", "x").string();
  ::chmod(folder.path().c_str(), 0777);
  ::chmod(locked.c_str(), 0555);
  // Deleting a file needs write permission on its folder, not on the file, so locking the folder
  // is enough. It has to run as an ordinary user because root is not held back.
  const auto outcome = testing::as_unprivileged([&] {
    RecordingConsole quiet;
    const auto result = delete_recording_files(scope, {video, tone, "", ""}, quiet);
    return result ? std::string("ok") : result.error();
  });
  ::chmod(locked.c_str(), 0755);
  if (!outcome) GTEST_SKIP() << "no unprivileged user to run as";
  // A denied deletion has its own wording and ends with the path, without the system's text after
  // a dash. Both failures are joined by "; " as usual.
  EXPECT_EQ(*outcome, "Failed to delete some files: Permission denied when deleting video file: " +
                          video + "; Permission denied when deleting system audio file: " + tone);
  // Checked after the folder's permissions are restored.
  EXPECT_TRUE(fs::exists(video));
  EXPECT_TRUE(fs::exists(tone));
}

// Only a recording's own files go: the recorder's names, one stamp, one folder. Anything else
// refuses the whole call before a file is deleted.
TEST_F(RecordingDeletionTest, FilesThatAreNotOneRecordingsAreRefusedAndNoneDeleted) {
  fs::create_directory(folder.path() / "other");
  const std::string video = file("recording_2026-01-02_03-04-05.mp4");
  const std::string elsewhere =
      write_file(folder.path() / "other" / "audio_system_2026-01-02_03-04-05.wav", "x").string();
  // Each row has one thing wrong. In order: another folder, a stamp one second later (06 against
  // 05), a name the recorder does not use, a video with the extension .wav, and a system audio
  // file given as the microphone's.
  const struct {
    RecordingFiles files;
    std::string refused;
  } cases[] = {
      {{video, elsewhere, "", ""}, elsewhere},
      {{video, file("audio_system_2026-01-02_03-04-06.wav"), "", ""},
       (folder.path() / "audio_system_2026-01-02_03-04-06.wav").string()},
      {{video, "", "", file("notes.json")}, (folder.path() / "notes.json").string()},
      {{file("recording_2026-01-02_03-04-05.wav"), "", "", ""},
       (folder.path() / "recording_2026-01-02_03-04-05.wav").string()},
      {{video, "", file("audio_system_2026-01-02_03-04-05.wav"), ""},
       (folder.path() / "audio_system_2026-01-02_03-04-05.wav").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refused);
    // Counted just before the call, so an equal count afterwards shows that no entry of the folder
    // went, not even one that did belong to the recording.
    const auto before = std::distance(fs::directory_iterator(folder.path()), {});
    const auto result = delete_recording_files(scope, c.files, console);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "not a file of this recording: " + c.refused);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), before);
    // In the rows that pass this valid video, it comes first, so deleting as the files are checked
    // would already have removed it.
    EXPECT_TRUE(fs::exists(video));
  }
  // The console is shared by all the rows, so one check at the end covers them: a refusal is
  // returned and not printed.
  EXPECT_TRUE(console.lines.empty());
}

TEST_F(RecordingDeletionTest, TheCommandRepliesNullOrTheJoinedText) {
  testing::EditorTestContext context;
  const auto rows = commands::editor::video_file_commands();
  const auto deleted =
      testing::call_command(rows, context, "delete_video_files",
                            {{"videoPath", file("recording_2026-01-02_03-04-05.mp4")},
                             {"audioSystemPath", ""},
                             {"audioMicPath", ""},
                             {"trackingPath", ""}});
  EXPECT_TRUE(deleted.ok);
  // Success has nothing to report, so the reply is a JSON null; the per-file lines are not part of
  // it.
  EXPECT_EQ(deleted.value, nullptr);
  const std::string held = (folder.path() / "recording_2026-01-02_03-04-05.mp4").string();
  // Takes the name of the video just deleted. This works only because the command really removed
  // the file, and it now makes the same call fail.
  fs::create_directory(held);
  const auto failed = testing::call_command(
      rows, context, "delete_video_files",
      {{"videoPath", held}, {"audioSystemPath", ""}, {"audioMicPath", ""}, {"trackingPath", ""}});
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.value, "Failed to delete some files: Failed to delete video file: " + held +
                              " - Is a directory");
}

}  // namespace
}  // namespace lumaquill::editor
