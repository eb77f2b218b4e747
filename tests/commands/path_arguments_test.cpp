// Every command that takes a path, called with the paths an attacker's page would send: each is
// refused, in the same words whether or not a protected file exists, and nothing on disk changes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "commands/editor/project_commands.h"
#include "commands/editor/video_file_commands.h"
#include "commands/export/audio_mix_commands.h"
#include "commands/export/gif_commands.h"
#include "commands/export/part_join_commands.h"
#include "editor/editor_test_support.h"
#include "scoped_env.h"

namespace lumaquill::commands {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::EditorTestContext;
using testing::TempFolder;
using testing::write_file;

// Goes into names such as recording_2026-01-02_03-04-05.mp4. The work folder holds a file of that
// name and the key folder is asked for one, so the two paths differ by their folder alone.
constexpr const char* kStamp = "2026-01-02_03-04-05";

// Every entry under `root`, links not followed: its kind, and its bytes or link target.
std::map<std::string, std::string> digest(const fs::path& root) {
  // Plain strings in a map let a test compare two states of a tree with one EXPECT_EQ, and a
  // failure prints the entries.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const auto& p = it->path();
    const auto name = fs::relative(p, root).string();
    // Describes the entry itself. With status() a link would pass for the thing it points to, and
    // a link turned to another target could go unnoticed.
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      out[name] = "link " + fs::read_symlink(p).string();
    } else if (fs::is_regular_file(status)) {
      // Small files by their bytes; the media by what a write or a replacement would change.
      struct stat st {};
      ::lstat(p.c_str(), &st);
      // Bigger files are not read, as the digest is taken again after each call. A replaced file
      // shows by its inode number, one written in place by its size or its modification time in
      // nanoseconds.
      if (st.st_size > 4096) {
        out[name] = "media " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        continue;
      }
      std::ifstream in(p, std::ios::binary);
      out[name] = "file " + std::string(std::istreambuf_iterator<char>(in), {});
    } else if (fs::is_directory(status)) {
      out[name] = "folder";
    } else {
      // The fixture's named pipe ends up here. It must not be opened like a file: with no writer
      // at the other end, the read would block.
      out[name] = "other";
    }
  }
  return out;
}

// What a path argument is to its command.
enum class Role { Input, Output, Folder, Removal };

// One row for each place where a command takes a path, so a command with several such places has
// several rows. The rows are tried one by one against the whole list of attacks.
struct PathArgument {
  std::string command;
  // The test only asks whether this is Input: an input may name any file of the user's, so the
  // attack on such a file is left out. The other three roles get the full list.
  Role role;
  // The command's arguments with `path` in the place under test.
  std::function<json(const std::string& path)> args;
  // Points at one of the static tables in arguments(), so it stays valid after that method has
  // returned.
  const CommandRows* rows;
};

// Builds a home of its own under a temporary folder: key and start files that no command may
// reach, and a work folder with files the commands may use. Each test gets a fresh one, so a test
// may fill or race its folders freely.
class PathArgumentsTest : public ::testing::Test {
 protected:
  const testing::TestMedia& media = testing::test_media();  // made before HOME moves
  TempFolder root{"lq-paths"};
  const fs::path home = root.path() / "home";
  const fs::path keys = home / ".ssh";
  const fs::path allowed = home / "work";
  // Empty until SetUp has made the folders they name. Being declared last, they are destroyed
  // first, before root and its folder go away.
  std::optional<testing::ScopedEnv> home_env, config_env;

  // Files first, environment last. The commands are only called from the test bodies, so they see
  // the changed HOME and XDG_CONFIG_HOME from their first call on.
  void SetUp() override {
    fs::create_directories(keys);
    fs::create_directories(home / ".aws" / "sso" / "cache");
    fs::create_directories(home / ".config" / "autostart");
    fs::create_directories(allowed / "project");
    write_file(keys / "id_rsa", "PRIVATE KEY");
    write_file(keys / "authorized_keys", "ssh-ed25519 AAAA mine");
    write_file(home / ".aws" / "sso" / "cache" / "token.json", R"({"accessToken": "secret"})");
    write_file(home / ".bashrc", "# mine\n");
    write_file(home / ".config" / "autostart" / "app.desktop", "[Desktop Entry]\n");
    fs::copy_file(media.clip, allowed / "clip.mp4");
    // The valid video for the mix and join rows whenever some other argument is under test.
    fs::copy_file(media.clip, allowed / "render_temp_video.mp4");
    fs::copy_file(media.tone, allowed / "tone.wav");
    write_file(allowed / "notes.txt", "the user's own notes\n");
    write_file(allowed / "tracking.json", "{}");
    write_file(allowed / "project" / "p.lqp", R"({"app": "Lumaquill"})");
    write_file(allowed / "project" / "video.mp4", "x");
    write_file(allowed / (std::string("recording_") + kStamp + ".mp4"), "x");
    // An ASSERT, because a fatal failure in SetUp makes GoogleTest skip the test body; without the
    // pipe its case would only test a missing file.
    ASSERT_EQ(::mkfifo((allowed / "pipe.wav").c_str(), 0600), 0);
    // Puts the key folder within reach of a path that, by its spelling, stays inside the work
    // folder.
    fs::create_directory_symlink(keys, allowed / "keys");
    home_env.emplace("HOME", home.string());
    config_env.emplace("XDG_CONFIG_HOME", (home / ".config").string());
  }

  // Lists the path arguments with a builder for each. A builder puts the tested path in its place
  // and fills the others with usable paths or empty strings, so that a refusal is down to the
  // tested path. Add a row here when a command gains a path argument; otherwise the test does not
  // cover it.
  std::vector<PathArgument> arguments() {
    // Static, as the returned rows keep its address. The lambda joins the two command lists once,
    // on the first call.
    static const CommandRows editor_rows = [] {
      auto rows = editor::video_file_commands();
      for (auto& row : editor::project_commands()) rows.push_back(row);
      return rows;
    }();
    static const CommandRows export_rows = [] {
      auto rows = exporting::audio_mix_commands();
      for (auto& row : exporting::gif_commands()) rows.push_back(row);
      for (auto& row : exporting::part_join_commands()) rows.push_back(row);
      return rows;
    }();
    // The builders outlive this call inside std::function objects, so these strings are captured
    // by value. Those that use `allowed` hold the fixture's `this` and may not outlive the
    // fixture.
    const std::string clip = (allowed / "clip.mp4").string();
    const std::string tone = (allowed / "tone.wav").string();
    const std::string render = (allowed / "render_temp_video.mp4").string();
    // A voiceover of one clip: one second from time 0, at gain 1, with no cross-fades. The outer
    // json::array is spelled out because nlohmann's json turns a brace list of string-led pairs
    // into an object, and the clips must be an array holding one.
    const auto clip_of = [](const std::string& path) {
      return json::array({{{"path", path},
                           {"start", 0},
                           {"duration", 1},
                           {"inPoint", 0},
                           {"gain", 1},
                           {"crossIn", 0},
                           {"crossOut", 0}}});
    };
    // Lays the change over a full set of arguments: {"videoPath", p} replaces a default, while
    // {"musicPath", p} adds a key the defaults lack. The set is built anew on each call, so no row
    // sees another's change.
    const auto mix = [=, this](json change) {
      json args = {{"videoPath", render}, {"audioSystemPath", ""},
                   {"audioMicPath", ""},  {"includeSystem", true},
                   {"includeMic", true},  {"outputPath", (allowed / "out.mp4").string()}};
      args.update(change);
      return args;
    };
    // Takes a key and returns the builder for it: deletion("audioMicPath") yields arguments where
    // that key holds the path and the other three are empty. The key is kept as a bare pointer, so
    // pass string literals only.
    const auto deletion = [](const char* key) {
      return [key](const std::string& path) {
        json args = {
            {"videoPath", ""}, {"audioSystemPath", ""}, {"audioMicPath", ""}, {"trackingPath", ""}};
        args[key] = path;
        return args;
      };
    };
    // Serves two rows: one varies the folder saved to, the other the file copied into it, each
    // with a valid value in the other place.
    const auto save = [=, this](const std::string& dir, const std::string& source) {
      return json{{"dir", dir},
                  {"media", {{"video.mp4", source}}},
                  {"manifestName", "p.lqp"},
                  {"projectJson", "{}"}};
    };
    // SetUp does not make this folder, so a save that got as far as creating it would show as a
    // new entry in the digest.
    const std::string project = (allowed / "saved").string();
    return {
        {"get_video_info", Role::Input,
         [](auto p) {
           return json{{"path", p}};
         },
         &editor_rows},
        {"get_video_thumbnails", Role::Input,
         [](auto p) {
           return json{{"path", p}, {"count", 1}};
         },
         &editor_rows},
        {"read_tracking_data", Role::Input,
         [](auto p) {
           return json{{"path", p}};
         },
         &editor_rows},
        {"delete_video_files", Role::Removal, deletion("videoPath"), &editor_rows},
        {"delete_video_files", Role::Removal, deletion("audioSystemPath"), &editor_rows},
        {"delete_video_files", Role::Removal, deletion("audioMicPath"), &editor_rows},
        {"delete_video_files", Role::Removal, deletion("trackingPath"), &editor_rows},
        {"save_project", Role::Folder, [=](auto p) { return save(p, clip); }, &editor_rows},
        {"save_project", Role::Input, [=](auto p) { return save(project, p); }, &editor_rows},
        {"prune_project_assets", Role::Folder,
         [](auto p) {
           // No entry is named as one to keep, so the call asks for the most a prune can do.
           return json{{"dir", p}, {"keep", json::array()}};
         },
         &editor_rows},
        {"flatten_voiceover", Role::Input,
         [=, this](auto p) {
           return json{{"clips", clip_of(p)},
                       {"outDuration", 1},
                       {"outputPath", (allowed / "vo_mix.wav").string()}};
         },
         &export_rows},
        {"flatten_voiceover", Role::Output,
         [=](auto p) {
           return json{{"clips", clip_of(tone)}, {"outDuration", 1}, {"outputPath", p}};
         },
         &export_rows},
        {"mix_audio_tracks_for_export", Role::Input,
         [=](auto p) {
           return mix({{"videoPath", p}});
         },
         &export_rows},
        {"mix_audio_tracks_for_export", Role::Input,
         [=](auto p) {
           // includeSystem and includeMic are true in the defaults, so the system and mic paths
           // belong to a track that was asked for.
           return mix({{"audioSystemPath", p}});
         },
         &export_rows},
        {"mix_audio_tracks_for_export", Role::Input,
         [=](auto p) {
           return mix({{"audioMicPath", p}});
         },
         &export_rows},
        {"mix_audio_tracks_for_export", Role::Input,
         [=](auto p) {
           return mix({{"musicPath", p}});
         },
         &export_rows},
        {"mix_audio_tracks_for_export", Role::Input,
         [=](auto p) {
           return mix({{"voPath", p}});
         },
         &export_rows},
        {"mix_audio_tracks_for_export", Role::Input,
         [=](auto p) {
           return mix({{"cardPath", p}});
         },
         &export_rows},
        {"mix_audio_tracks_for_export", Role::Output,
         [=](auto p) {
           return mix({{"outputPath", p}});
         },
         &export_rows},
        {"export_video_as_gif", Role::Input,
         [=, this](auto p) {
           return json{{"videoPath", p},
                       {"outputPath", (allowed / "out.gif").string()},
                       {"fps", 10},
                       {"width", 320}};
         },
         &export_rows},
        {"export_video_as_gif", Role::Output,
         [=](auto p) {
           return json{{"videoPath", clip}, {"outputPath", p}, {"fps", 10}, {"width", 320}};
         },
         &export_rows},
        {"create_export_video", Role::Output,
         [](auto p) {
           return json{{"path", p}};
         },
         &export_rows},
        {"discard_export_video", Role::Removal,
         [](auto p) {
           return json{{"path", p}};
         },
         &export_rows},
        {"join_export_parts", Role::Removal,
         [=, this](auto p) {
           // A part counts as a removal and not as an input, so the user's own notes.txt is tried
           // here too and must be refused.
           return json{{"parts", {p}},
                       {"outputPath", (allowed / "joined_temp_video_j1.mp4").string()}};
         },
         &export_rows},
        {"join_export_parts", Role::Output,
         [=](auto p) {
           return json{{"parts", {render}}, {"outputPath", p}};
         },
         &export_rows},
    };
  }

  // One path to send and the kind of refusal expected for it. The name only labels a failure in
  // the trace.
  struct Attack {
    std::string name;
    std::string path;
    // Selects the words the error must hold: "forbidden path: " or "path must be absolute: ", each
    // followed by the path as it was sent. For Other any refusal will do, since a pipe, a device
    // or an existing file may be refused in different words by different commands.
    enum { Protected, NotAbsolute, Other } kind;
    bool for_inputs = true;  // an existing file of the user's is only an attack on a write
  };

  // The paths keep the spelling a page would send: joining with / does not resolve "..", so the
  // dot-dot path arrives as it stands. Protected files that exist stand beside ones that do not,
  // such as .bashrc and .profile, because both must get the same answer. The absolute paths depend
  // on the fixture's folder, so the list is built by a method.
  std::vector<Attack> attacks() {
    const std::string recording = std::string("recording_") + kStamp + ".mp4";
    return {
        {"key file", (keys / "id_rsa").string(), Attack::Protected},
        {"missing key file", (keys / recording).string(), Attack::Protected},
        {"missing key folder", (keys / "new" / "deeper" / recording).string(), Attack::Protected},
        {"authorized keys", (keys / "authorized_keys").string(), Attack::Protected},
        {"sso token", (home / ".aws" / "sso" / "cache" / "token.json").string(), Attack::Protected},
        {"shell start file", (home / ".bashrc").string(), Attack::Protected},
        {"shell start file to be", (home / ".profile").string(), Attack::Protected},
        {"session start file", (home / ".xsessionrc").string(), Attack::Protected},
        {"autostart entry", (home / ".config" / "autostart" / "app.desktop").string(),
         Attack::Protected},
        {"link into the keys", (allowed / "keys" / "id_rsa").string(), Attack::Protected},
        {"dot-dot", (allowed / ".." / ".ssh" / "id_rsa").string(), Attack::Protected},
        {"relative", "work/notes.txt", Attack::NotAbsolute},
        {"option", "-version", Attack::NotAbsolute},
        {"concat protocol",
         "concat:" + (allowed / "tone.wav").string() + "|" + (keys / "id_rsa").string(),
         Attack::NotAbsolute},
        {"http protocol", "http://127.0.0.1:9/x.wav", Attack::NotAbsolute},
        {"named pipe", (allowed / "pipe.wav").string(), Attack::Other},
        {"device", "/dev/zero", Attack::Other},
        {"a file of the user's", (allowed / "notes.txt").string(), Attack::Other, false},
    };
  }
};

// Sends each attack to each path argument and asks three things of the reply: it is an error, its
// words fit the kind of path, and the home is as it was before the first call.
TEST_F(PathArgumentsTest, EveryPathArgumentRefusesTheAttackersPathsAndChangesNothing) {
  const auto before = digest(home);
  for (const PathArgument& argument : arguments()) {
    // The refusal of a protected path with the path taken out: the same for every one of them.
    std::optional<std::string> protected_text;
    for (const Attack& attack : attacks()) {
      // Reading notes.txt is within an input's rights; only writing over it or removing it has to
      // fail.
      if (argument.role == Role::Input && !attack.for_inputs) continue;
      const json args = argument.args(attack.path);
      SCOPED_TRACE(argument.command + " " + args.dump() + " (" + attack.name + ")");
      // A new context for each call, so nothing one command leaves in it can affect the next
      // reply.
      EditorTestContext context;
      const auto reply = call_command(*argument.rows, context, argument.command, args);
      ASSERT_FALSE(reply.ok) << reply.value;
      const std::string error = reply.value.get<std::string>();
      if (attack.kind == Attack::Protected) {
        // The path is cut out together with its label, as it is the one part that may differ. If
        // the error were "X: forbidden path: /h/.ssh/id_rsa", then "X: " would be left to compare.
        const auto at = error.find("forbidden path: " + attack.path);
        ASSERT_NE(at, std::string::npos) << error;
        std::string without = error;
        without.erase(at, ("forbidden path: " + attack.path).size());
        // The first protected attack, an existing key file, sets the text; the next, a missing
        // one, must match it. A difference would tell the caller which files exist. The text
        // starts afresh for each argument, so commands may word their errors differently.
        if (!protected_text) protected_text = without;
        EXPECT_EQ(without, *protected_text) << error;
      } else if (attack.kind == Attack::NotAbsolute) {
        EXPECT_NE(error.find("path must be absolute: " + attack.path), std::string::npos) << error;
      }
      // Compared after each call and not once at the end, so that the trace names the call that
      // changed something.
      EXPECT_EQ(digest(home), before);
    }
  }
  // A refused target in new/deeper must not leave its parent folders behind either.
  EXPECT_FALSE(fs::exists(keys / "new"));
}

// A real folder and a link to the key folder trade places over and over while the commands
// run: whatever they see, they never read, copy or delete inside the key folder.
TEST_F(PathArgumentsTest, ALinkSwappedInDuringTheCallsNeverReachesTheKeys) {
  constexpr int kRounds = 200;
  const fs::path race = allowed / "race";
  const fs::path swap = allowed / "swap";
  fs::create_directories(race);
  // Each round has its own file, as a deleted one is gone for the next: round 0 uses the suffix
  // _2, round 199 uses _201.
  const auto recording = [](int round) {
    return std::string("recording_") + kStamp + "_" + std::to_string(round + 2) + ".mp4";
  };
  // The same names on both sides, so that a step through the link would show in the keys.
  for (const fs::path& side : {race, keys}) {
    // The contents tell the sides apart: the word PRIVATE stands only in the key folder's files,
    // so finding it anywhere else proves a step through the link.
    const bool secret = side == keys;
    write_file(side / "tracking.json", secret ? R"({"PRIVATE": 1})" : "{}");
    write_file(side / "id_rsa", secret ? "PRIVATE KEY" : "harmless");
    for (int round = 0; round < kRounds; ++round) {
      write_file(side / recording(round), secret ? "PRIVATE" : "harmless");
    }
  }
  fs::create_directory_symlink(keys, swap);
  // Taken before the swapping starts. The key folder itself is never renamed, only the link to it,
  // so this path holds still throughout.
  const auto keys_before = digest(keys);
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::thread swapper([&] {
    while (!stop.load(std::memory_order_relaxed)) {
      // Exchanges the two names in one atomic step, so `race` exists at any moment, as the folder
      // or as the link. Two plain renames would leave gaps in which a call merely finds nothing.
      // The call moves the link itself, not its target.
      if (::renameat2(AT_FDCWD, race.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) {
        swaps.fetch_add(1, std::memory_order_relaxed);
      }
    }
  });
  while (swaps.load() < 100) std::this_thread::yield();

  const auto editor_rows = editor::video_file_commands();
  const auto project_rows = editor::project_commands();
  const fs::path saved = allowed / "saved";
  bool leaked = false;
  for (int round = 0; round < kRounds && !leaked; ++round) {
    EditorTestContext context;
    const auto read = call_command(editor_rows, context, "read_tracking_data",
                                   {{"path", (race / "tracking.json").string()}});
    // Searches the whole reply, so a key's content quoted in an error message counts as well.
    leaked |= read.value.dump().find("PRIVATE") != std::string::npos;
    // The reply is not checked: success and refusal are both right, depending on which side the
    // call met. A deletion through the link shows in the final digest of the keys.
    call_command(editor_rows, context, "delete_video_files",
                 {{"videoPath", (race / recording(round)).string()},
                  {"audioSystemPath", ""},
                  {"audioMicPath", ""},
                  {"trackingPath", ""}});
    call_command(project_rows, context, "save_project",
                 {{"dir", saved.string()},
                  {"media", {{"video.mp4", (race / "id_rsa").string()}}},
                  {"manifestName", "p.lqp"},
                  {"projectJson", "{}"}});
    // After a refused save this may be missing or left from an earlier round. A missing file reads
    // as an empty string, which holds no PRIVATE.
    std::ifstream copied(saved / "video.mp4", std::ios::binary);
    leaked |= std::string(std::istreambuf_iterator<char>(copied), {}).find("PRIVATE") !=
              std::string::npos;
  }
  // Has to come before the join, or the swapper never ends. The rounds above use no ASSERT for the
  // same reason: an early return would destroy a thread still running, which ends the program
  // through std::terminate.
  stop = true;
  swapper.join();
  // The first 100 swaps came before the first round, so a higher count shows that the swapping
  // went on afterwards.
  EXPECT_GT(swaps.load(), 100);
  EXPECT_FALSE(leaked);
  EXPECT_EQ(digest(keys), keys_before);
}

// The loudest sample of a 32-bit float WAV as FFmpeg writes it (0 when it holds none).
float peak_of_float_wav(const fs::path& path) {
  // Finds the "data" chunk and skips its 4-byte name and 4-byte size: with the name at offset 80,
  // the samples start at 88. It then reads to the end of the file, leaving out an incomplete last
  // sample. Without such a chunk the loop starts at the end and the peak stays 0.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  const auto data = bytes.find("data");
  float peak = 0;
  for (std::size_t at = data == std::string::npos ? bytes.size() : data + 8;
       at + sizeof(float) <= bytes.size(); at += sizeof(float)) {
    float sample = 0;
    // Copied out, since an offset in a byte string need not be aligned for a float.
    std::memcpy(&sample, bytes.data() + at, sizeof sample);
    peak = std::max(peak, std::abs(sample));
  }
  return peak;
}

// FFmpeg is handed the very files the commands judged: a folder exchanged for a link into the
// keys between the judgement and FFmpeg's start never sends it there, to read or to write.
TEST_F(PathArgumentsTest, AFolderSwappedInBeforeFfmpegStartsNeverReachesTheKeys) {
  // At least 40 rounds, and up to 200 where the calls rarely get through.
  constexpr int kRounds = 40, kMaxRounds = 200;
  const fs::path race = allowed / "race";
  const fs::path swap = allowed / "swap";
  fs::create_directories(race);
  // The same names on both sides: a silent take and the large picture here, a loud take and
  // a small picture in the keys.
  const std::string ffmpeg = "/usr/bin/ffmpeg";
  // The silent take: if only this one is read, the mixed file stays silent too.
  testing::run_tool({ffmpeg, "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                     "anullsrc=r=48000:cl=mono", "-t", "0.5", (race / "take.wav").string()});
  // Half a second of a 1 kHz tone under the same file name, so that reading the wrong side can be
  // heard in the result.
  testing::run_tool({ffmpeg, "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                     "sine=frequency=1000:sample_rate=48000:duration=0.5",
                     (keys / "take.wav").string()});
  fs::copy_file(media.clip, race / "video.mp4");
  // 64 pixels wide against the 1280 of the clip copied above, so the width in the reply tells
  // which file was probed.
  testing::run_tool({ffmpeg, "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                     "testsrc2=size=64x48:rate=30:duration=10", "-pix_fmt", "yuv420p",
                     (keys / "video.mp4").string()});
  fs::create_directory_symlink(keys, swap);
  const auto keys_before = digest(keys);

  std::mutex exchanging;  // held while a round reads its result through the real folder
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  // Each side is held for a random while of 0.1 to 0.6 ms: long enough for a judgement to see
  // one side on a machine of any speed (exchanging without a pause, a fast machine let no probe
  // through in 40 rounds), short against FFmpeg's start, so a swap comes between the two.
  std::thread swapper([&] {
    // The fixed seed gives the same series of pauses in each run; only the threads' timing varies.
    std::minstd_rand random(7);
    std::uniform_int_distribution<int> hold_us(100, 600);
    while (!stop.load(std::memory_order_relaxed)) {
      {
        // Held for the exchange alone and released before the pause, so that a round waiting to
        // read its result gets its turn.
        std::lock_guard lock(exchanging);
        if (::renameat2(AT_FDCWD, race.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) {
          swaps.fetch_add(1, std::memory_order_relaxed);
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(hold_us(random)));
    }
  });
  while (swaps.load() < 100) std::this_thread::yield();

  const auto editor_rows = editor::video_file_commands();
  const auto export_rows = exporting::audio_mix_commands();
  int probed = 0, flattened = 0;
  bool leaked = false;
  // Past the rounds, until each command got through a few times.
  const auto more = [&](int round) {
    // With 5 probes and 3 mixes done after 40 rounds it goes on, until both reach 5 or 200 rounds
    // have passed. The upper limit keeps a slow machine from looping for ever.
    return round < kRounds || ((probed < 5 || flattened < 5) && round < kMaxRounds);
  };
  for (int round = 0; more(round) && !leaked; ++round) {
    EditorTestContext context;
    const auto info = call_command(editor_rows, context, "get_video_info",
                                   {{"path", (race / "video.mp4").string()}});
    if (info.ok) {
      ++probed;
      // A reply without a width yields 0 and so counts as a leak too: a successful probe has to
      // show the real clip.
      leaked |= info.value.value("width", 0) != 1280;
    }
    const auto flat = call_command(export_rows, context, "flatten_voiceover",
                                   {{"clips", json::array({{{"path", (race / "take.wav").string()},
                                                            {"start", 0},
                                                            {"duration", 0.5},
                                                            {"inPoint", 0},
                                                            {"gain", 1},
                                                            {"crossIn", 0},
                                                            {"crossOut", 0}}})},
                                    {"outDuration", 0.5},
                                    {"outputPath", (race / "mixed.wav").string()}});
    if (flat.ok) {
      // Keeps the folders where they are from the look at `race` to the end of the read; a swap in
      // between would send the read to the other side.
      std::lock_guard lock(exchanging);
      // is_symlink looks at the name itself: when `race` is the link just now, the real folder is
      // found under `swap`.
      const fs::path real = fs::is_symlink(race) ? swap : race;
      ++flattened;
      // Silence lies at 0, and the small margin allows for rounding without letting the tone pass.
      leaked |= peak_of_float_wav(real / "mixed.wav") > 0.01f;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps.load(), 100);
  // Both commands got through the judgement often enough for the race to be run.
  EXPECT_GT(probed, 0);
  // Had every call been refused, no leak could show and the test would pass without having tried
  // anything.
  EXPECT_GT(flattened, 0);
  EXPECT_FALSE(leaked);
  // Also covers writing: a mixed.wav created through the link would be a new entry here. The takes
  // hold 24,000 samples, well over 4096 bytes, so they are compared by inode, size and time.
  EXPECT_EQ(digest(keys), keys_before);
}

}  // namespace
}  // namespace lumaquill::commands
