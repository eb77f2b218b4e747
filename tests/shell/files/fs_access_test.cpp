/*
 * Checks that the file commands judge a path by the place it really leads to and refuse it when
 * that place is protected. Most tests share a fixture that builds a home, a config home and a
 * videos folder in a temporary tree and points the environment at them. They run from resolving
 * paths through existence, reading, writing, copying and making folders to listing, and judge most
 * calls by the text of their error. The last test uses another fixture, which swaps a link while
 * the calls run, and looks both for secrets that come out and for files that get in.
 */
#include "shell/files/fs_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/files/link_swap_fixture.h"
#include "platform/files/protected_paths.h"
#include "scoped_env.h"
#include "temp_folder.h"

namespace lumaquill::shell {
namespace {

namespace fs = std::filesystem;
using platform::PathScope;
using platform::protected_path_patterns;
using testing::write_file;

// A file that cannot be opened reads as an empty string, the same as an empty file, so tests that
// care about the difference ask fs::exists.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Gives an empty string when the result holds no error, so comparing with "" is how the tests ask
// for success, and EXPECT_NE with "" is how they ask for a failure whose wording does not matter.
template <class T>
std::string error_of(const FsResult<T>& r) {
  const auto* e = std::get_if<FsError>(&r);
  return e != nullptr ? e->message : "";
}

// A home with key folders, an autostart folder, a separate config home and a videos folder
// holding links of every kind; the scope is the file commands' own (anything but the protected
// folders).
class FsAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = root_ / "home";
    config_ = root_ / "config";
    videos_ = root_ / "videos";
    for (const auto& d : {home_ / ".ssh", home_ / ".config" / "autostart", config_ / "autostart",
                          videos_, root_ / "data"}) {
      fs::create_directories(d);
    }
    write_file(home_ / ".ssh" / "id_ed25519", "secret");
    write_file(home_ / ".config" / "autostart" / "x.desktop", "[Desktop Entry]");
    write_file(config_ / "autostart" / "y.desktop", "[Desktop Entry]");
    write_file(videos_ / "clip.mp4", "clip");
    fs::create_symlink(home_ / ".ssh" / "id_ed25519", videos_ / "key-link");
    // Nothing here creates authorized_keys, so the link dangles. A write that followed it would
    // make the file, and the tests look for exactly that afterwards.
    fs::create_symlink(home_ / ".ssh" / "authorized_keys", videos_ / "dangling-key");
    // A relative target counts from the folder that holds the link, here videos, so this one leads
    // to new_key in the home's .ssh.
    fs::create_symlink("../home/.ssh/new_key", videos_ / "relative-dangling");
    fs::create_symlink(videos_ / "clip.mp4", videos_ / "alias.mp4");
    fs::create_directory_symlink(home_, root_ / "home-link");
    fs::create_directory_symlink(videos_, root_ / "videos-link");
    home_env_.emplace("HOME", home_.string());
    config_env_.emplace("XDG_CONFIG_HOME", config_.string());
  }
  // Fetches the protected patterns when called, thus after SetUp() has pointed HOME and
  // XDG_CONFIG_HOME at the temporary tree. The cases expect folders under both to be refused.
  PathScope scope() const { return PathScope({"**"}, protected_path_patterns()); }

  testing::TempFolder folder_{"lq-fs"};
  // Needs folder_ to be constructed first. Destruction runs the other way round, so the
  // environment overrides below go before the temporary folder does.
  const fs::path root_ = folder_.path();
  fs::path home_, config_, videos_;
  // Optional because their values are known only once SetUp() has built the paths.
  std::optional<testing::ScopedEnv> home_env_, config_env_;
};

// Success returns the canonical path, not the one asked for: videos-link/clip.mp4 comes back as
// videos/clip.mp4. A refusal quotes the path as the caller gave it and so does not tell where a
// link leads. A missing file in a protected folder is refused like a present one, while a missing
// file elsewhere gets the system's own error.
TEST_F(FsAccessTest, PathsAreJudgedAfterTheyAreMadeCanonical) {
  const PathScope s = scope();
  const std::string forbidden = "forbidden path: ";
  struct Case {
    const char* what;
    fs::path path;
    // Read needs the whole path to exist, Write lets the last component be missing, and CreateAll
    // lets several be. So videos/none/x.mp4 fails for Write because its folder is missing, while
    // data/app/backgrounds passes for CreateAll with two levels still to be made.
    PathUse use;
    std::string expected;  // the resolved path, or the start of the error
  } cases[] = {
      {"allowed file", videos_ / "clip.mp4", PathUse::Read, videos_ / "clip.mp4"},
      {"key file", home_ / ".ssh" / "id_ed25519", PathUse::Read, forbidden},
      {"missing key file", home_ / ".ssh" / "id_rsa", PathUse::Read, forbidden},
      {".. escape", videos_ / ".." / "home" / ".ssh" / "id_ed25519", PathUse::Read, forbidden},
      {"link into .ssh", videos_ / "key-link", PathUse::Read, forbidden},
      {"linked home", root_ / "home-link" / ".ssh" / "id_ed25519", PathUse::Read, forbidden},
      {"linked folder", root_ / "videos-link" / "clip.mp4", PathUse::Read, videos_ / "clip.mp4"},
      {"autostart under HOME", home_ / ".config" / "autostart" / "x.desktop", PathUse::Read,
       forbidden},
      {"autostart under XDG_CONFIG_HOME", config_ / "autostart" / "y.desktop", PathUse::Read,
       forbidden},
      {"relative", "videos/clip.mp4", PathUse::Read, "path must be absolute: videos/clip.mp4"},
      {"missing allowed file", videos_ / "none.mp4", PathUse::Read,
       (videos_ / "none.mp4").string() + ": No such file or directory"},

      {"new file", videos_ / "new.mp4", PathUse::Write, videos_ / "new.mp4"},
      {"new file via linked folder", root_ / "videos-link" / "new.mp4", PathUse::Write,
       videos_ / "new.mp4"},
      {"new key file", home_ / ".ssh" / "authorized_keys", PathUse::Write, forbidden},
      {"existing link into .ssh", videos_ / "key-link", PathUse::Write, forbidden},
      {"dangling link into .ssh", videos_ / "dangling-key", PathUse::Write, forbidden},
      {"relative dangling link", videos_ / "relative-dangling", PathUse::Write, forbidden},
      {"link to an allowed file", videos_ / "alias.mp4", PathUse::Write, videos_ / "clip.mp4"},
      {"new autostart entry", config_ / "autostart" / "evil.desktop", PathUse::Write, forbidden},
      {"missing folder", videos_ / "none" / "x.mp4", PathUse::Write,
       (videos_ / "none" / "x.mp4").string() + ": No such file or directory"},
      {"missing folder in .ssh", home_ / ".ssh" / "none" / "x", PathUse::Write, forbidden},

      {"new folders", root_ / "data" / "app" / "backgrounds", PathUse::CreateAll,
       root_ / "data" / "app" / "backgrounds"},
      {"new folders in .ssh", home_ / ".ssh" / "a" / "b", PathUse::CreateAll, forbidden},
      {"new folders via linked home", root_ / "home-link" / ".ssh" / "a", PathUse::CreateAll,
       forbidden},
  };
  for (const Case& c : cases) {
    const auto r = resolve_path(s, c.path.string(), c.use);
    if (const auto* p = std::get_if<fs::path>(&r)) {
      EXPECT_EQ(p->string(), c.expected) << c.what;
    } else {
      EXPECT_TRUE(error_of(r).starts_with(c.expected)) << c.what << ": " << error_of(r);
      // The check above takes the expected text as a prefix only. For a refusal the whole message
      // is known, so the path it quotes is compared too.
      if (c.expected == forbidden) {
        EXPECT_EQ(error_of(r), forbidden + c.path.string()) << c.what;
      }
    }
  }
}

// A missing parent folder is a plain false, not an error, so videos/none/deeper answers just as
// videos/none.mp4 does.
TEST_F(FsAccessTest, ExistsAnswersOnlyForAdmittedPlaces) {
  const PathScope s = scope();
  struct Case {
    fs::path path;
    std::optional<bool> exists;  // nothing: refused
  } cases[] = {
      {videos_ / "clip.mp4", true},
      {videos_ / "none.mp4", false},
      {videos_ / "none" / "deeper", false},
      {home_ / ".ssh" / "id_ed25519", std::nullopt},
      {home_ / ".ssh" / "id_rsa", std::nullopt},  // missing: the same answer as present
      {videos_ / "key-link", std::nullopt},
      {"relative", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto r = fs_exists(s, c.path.string());
    if (c.exists) {
      ASSERT_TRUE(std::holds_alternative<bool>(r)) << c.path << ": " << error_of(r);
      EXPECT_EQ(std::get<bool>(r), *c.exists) << c.path;
    } else {
      EXPECT_FALSE(std::holds_alternative<bool>(r)) << c.path;
    }
  }
}

TEST_F(FsAccessTest, WritesReadsAndOptions) {
  const PathScope s = scope();
  const fs::path out = videos_ / "out.bin";
  // Three MiB and seven bytes: the odd tail makes a loop that handles only whole blocks fail the
  // comparison.
  std::vector<std::uint8_t> big(3 * 1024 * 1024 + 7);
  // i * 31 alone repeats every 256 bytes, so blocks written in the wrong order could still compare
  // equal. The second term shifts the pattern every 512 bytes: at i = 512 the sum is 15872 + 1,
  // which is 1 as a byte, where the first byte is 0.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));

  ASSERT_EQ(error_of(fs_write(s, out.string(), big, {})), "");
  const auto back = fs_read(s, out.string());
  ASSERT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(back)) << error_of(back);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(back), big);

  // Truncates by default, appends on request, refuses to create when told not to.
  ASSERT_EQ(error_of(fs_write(s, out.string(), bytes_of("ab"), {})), "");
  ASSERT_EQ(error_of(fs_write(s, out.string(), bytes_of("cd"), {.append = true})), "");
  // Four bytes in all shows both halves at once: the first short write dropped the three MiB from
  // before, and the second kept what the first had written.
  EXPECT_EQ(slurp(out), "abcd");
  const std::string missing = (videos_ / "missing.txt").string();
  EXPECT_EQ(error_of(fs_write(s, missing, bytes_of("x"), {.create = false})),
            missing + ": No such file or directory");
  EXPECT_FALSE(fs::exists(missing));

  // Through a link to an allowed file: the target changes, the link stays.
  ASSERT_EQ(error_of(fs_write(s, (videos_ / "alias.mp4").string(), bytes_of("new"), {})), "");
  EXPECT_EQ(slurp(videos_ / "clip.mp4"), "new");
  EXPECT_TRUE(fs::is_symlink(videos_ / "alias.mp4"));

  // Refused writes leave nothing behind.
  EXPECT_EQ(error_of(fs_write(s, (videos_ / "dangling-key").string(), bytes_of("k"), {})),
            "forbidden path: " + (videos_ / "dangling-key").string());
  EXPECT_FALSE(fs::exists(home_ / ".ssh" / "authorized_keys"));

  // The lone byte e9 would begin a three-byte sequence in UTF-8, but the text ends there, so
  // reading it as text fails. The same letter spelled c3 a9 is valid and comes back unchanged.
  write_file(videos_ / "latin1.txt", "caf\xe9");
  write_file(videos_ / "utf8.txt", "caf\xc3\xa9");
  EXPECT_EQ(std::get<std::string>(fs_read_text(s, (videos_ / "utf8.txt").string())), "caf\xc3\xa9");
  EXPECT_EQ(error_of(fs_read_text(s, (videos_ / "latin1.txt").string())),
            (videos_ / "latin1.txt").string() + ": stream did not contain valid UTF-8");
  EXPECT_EQ(error_of(fs_read(s, videos_.string())), videos_.string() + ": Is a directory");
}

TEST_F(FsAccessTest, CopyOverwritesAndChecksBothEnds) {
  const PathScope s = scope();
  const fs::path from = videos_ / "clip.mp4";
  const fs::path to = videos_ / "copy.mp4";
  ::chmod(from.c_str(), 0640);
  // Longer than the four bytes of the source, so a copy that did not truncate would leave a tail
  // behind.
  write_file(to, "an older and longer file");
  ASSERT_EQ(error_of(fs_copy(s, from.string(), to.string())), "");
  EXPECT_EQ(slurp(to), "clip");
  // The target existed before the copy, so its mode is not merely a matter of creation: the copy
  // has to carry the source's 0640 over.
  EXPECT_EQ(fs::status(to).permissions() & fs::perms::all, fs::perms(0640));

  // Onto itself (here through a link) must not empty the file.
  EXPECT_NE(error_of(fs_copy(s, from.string(), (videos_ / "alias.mp4").string())), "");
  EXPECT_EQ(slurp(from), "clip");

  EXPECT_EQ(error_of(fs_copy(s, (home_ / ".ssh" / "id_ed25519").string(), to.string())),
            "forbidden path: " + (home_ / ".ssh" / "id_ed25519").string());
  EXPECT_EQ(error_of(fs_copy(s, from.string(), (home_ / ".ssh" / "x").string())),
            "forbidden path: " + (home_ / ".ssh" / "x").string());
  EXPECT_FALSE(fs::exists(home_ / ".ssh" / "x"));
}

// The last argument asks for missing parents as well, and it decides what an existing folder
// means: success with true, an error with false. A regular file in the folder's place is an error
// even with true.
TEST_F(FsAccessTest, Mkdir) {
  const PathScope s = scope();
  const fs::path deep = root_ / "data" / "app" / "backgrounds";
  ASSERT_EQ(error_of(fs_mkdir(s, deep.string(), true)), "");
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ(error_of(fs_mkdir(s, deep.string(), true)), "");  // already there: fine
  EXPECT_EQ(error_of(fs_mkdir(s, deep.string(), false)), deep.string() + ": File exists");
  EXPECT_EQ(error_of(fs_mkdir(s, (root_ / "data" / "a" / "b").string(), false)),
            (root_ / "data" / "a" / "b").string() + ": No such file or directory");
  EXPECT_NE(error_of(fs_mkdir(s, (videos_ / "clip.mp4").string(), true)), "");
  EXPECT_EQ(error_of(fs_mkdir(s, (home_ / ".ssh" / "a").string(), true)),
            "forbidden path: " + (home_ / ".ssh" / "a").string());
  EXPECT_FALSE(fs::exists(home_ / ".ssh" / "a"));
  // A dangling link in the path is not followed into the denied folder.
  EXPECT_NE(error_of(fs_mkdir(s, (videos_ / "dangling-key" / "sub").string(), true)), "");
  EXPECT_FALSE(fs::exists(home_ / ".ssh" / "authorized_keys"));
}

// A scope without patterns admits nothing, and its refusal takes precedence over the lookup:
// videos/none does not exist, yet it gets the same kind of error as videos, which does.
TEST_F(FsAccessTest, EmptyScopeRefusesEverything) {
  // The global fs scope alone, as read_dir gets it from the table.
  const PathScope none;
  EXPECT_EQ(error_of(fs_read_dir(none, videos_.string())), "forbidden path: " + videos_.string());
  EXPECT_EQ(error_of(fs_read_dir(none, (videos_ / "none").string())),
            "forbidden path: " + (videos_ / "none").string());
  const auto listed = fs_read_dir(scope(), root_.string());
  ASSERT_TRUE(std::holds_alternative<std::vector<DirEntry>>(listed)) << error_of(listed);
  std::map<std::string, std::pair<bool, bool>> kinds;  // directory, link
  for (const auto& e : std::get<std::vector<DirEntry>>(listed)) {
    kinds[e.name] = {e.is_directory, e.is_symlink};
  }
  // Indexing the map adds a false and false pair for a name that was not listed. Neither line
  // expects that pair, so a missing entry fails here as well.
  EXPECT_EQ(kinds["videos"], std::pair(true, false));
  // The entry describes the link itself, not its target: videos-link leads to a folder, yet it is
  // not reported as a directory.
  EXPECT_EQ(kinds["videos-link"], std::pair(false, true));
}

TEST_F(FsAccessTest, ReadsTakeOnlyRegularFilesOfBoundedSize) {
  const PathScope s = scope();
  const fs::path fifo = videos_ / "pipe";
  // An ordinary open of a pipe for reading blocks until a writer comes, and none comes here, so a
  // read that opened it that way would hang instead of failing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path huge = videos_ / "huge.mp4";
  write_file(huge, "x");
  // One byte past the limit: 256 << 20 is 268,435,456. The 64-bit first operand makes the whole
  // sum 64 bits wide.
  fs::resize_file(huge, (std::uint64_t{256} << 20) + 1);  // sparse
  // The device reports a size of zero and never runs out of bytes, so a check of the reported size
  // alone would not stop a read. The link shows that the kind is taken from the target.
  fs::create_symlink("/dev/zero", videos_ / "zero-link");
  struct Case {
    fs::path path;
    std::string error;
  } cases[] = {
      {fifo, "not a regular file but a named pipe"},
      {"/dev/zero", "not a regular file but a character device"},
      {videos_ / "zero-link", "not a regular file but a character device"},
      {huge, "the file is larger than 256 MiB"},
  };
  for (const Case& c : cases) {
    const std::string expected = c.path.string() + ": " + c.error;
    EXPECT_EQ(error_of(fs_read(s, c.path.string())), expected);
    EXPECT_EQ(error_of(fs_read_text(s, c.path.string())), expected);
    // A copy never reaches the page, so only the kind of file matters to it.
    if (c.path != huge) {
      EXPECT_EQ(error_of(fs_copy(s, c.path.string(), (videos_ / "copy").string())), expected);
    }
  }
  // The three refused copies all named this target, so its absence shows that the source is turned
  // down without leaving an empty file behind.
  EXPECT_FALSE(fs::exists(videos_ / "copy"));
}

using FsRaceTest = platform::testing_support::LinkSwapTest;

// The race folder changes under the calls, so what a path led to when it was checked may differ
// from what it leads to when it is used. A single call may succeed or fail depending on timing,
// and neither is asserted. What must hold is that the secret never comes out and that the key
// folder stays as it was.
TEST_F(FsRaceTest, ALinkSwappedInDuringACallLeadsNowhereOutOfScope) {
  const fs::path race = allowed_ / "race";
  const std::string key = (race / "id_rsa").string();
  const fs::path copy_out = allowed_ / "copy-out";
  std::ofstream(allowed_ / "source") << "plain";
  // Searches for the secret anywhere in the content, because other bytes may stand next to it,
  // such as the plus sign that the write_file probe appends.
  auto leaked = [](std::string_view content) {
    return content.find(kSecret) != std::string_view::npos;
  };
  // Each probe makes one call through the swapping folder and says what leaked, if anything.
  struct Probe {
    const char* what;
    // The round number gives the writing probes a new name each time (c0, c1 and so on), so they
    // keep trying to create entries instead of meeting those of earlier rounds.
    std::function<std::string(int round)> run;
  } probes[] = {
      {"read_text_file",
       [&](int) {
         auto r = fs_read_text(scope_, key);
         return std::holds_alternative<std::string>(r) && leaked(std::get<std::string>(r))
                    ? "returned the key"
                    : "";
       }},
      {"read_file",
       [&](int) {
         auto r = fs_read(scope_, key);
         const auto* b = std::get_if<std::vector<std::uint8_t>>(&r);
         return b && leaked(std::string(b->begin(), b->end())) ? "returned the key" : "";
       }},
      {"copy_file from",
       [&](int) {
         // The call's own result does not matter: whatever it reported, the target shows whether
         // key bytes arrived. If the target was never made, slurp gives an empty string, which
         // holds no secret.
         fs_copy(scope_, key, copy_out.string());
         return leaked(slurp(copy_out)) ? "copied the key out" : "";
       }},
      {"copy_file to",
       [&](int i) {
         fs_copy(scope_, (allowed_ / "source").string(),
                 (race / ("c" + std::to_string(i))).string());
         // A write that went astray cannot be seen from here, so this probe and the other writing
         // ones report nothing. Their check is the look into the key folder after the loop.
         return "";
       }},
      {"write_file",
       [&](int i) {
         fs_write(scope_, (race / ("w" + std::to_string(i))).string(), bytes_of("x"), {});
         // Aims at the name of the key itself: an append that got through would add a byte to it,
         // which the last comparison of the test would catch.
         fs_write(scope_, key, bytes_of("+"), {.append = true});
         return "";
       }},
      {"mkdir",
       [&](int i) {
         fs_mkdir(scope_, (race / ("m" + std::to_string(i))).string(), false);
         // Makes two levels in one call, so a swap can also fall between the making of the outer
         // folder and that of the inner one.
         fs_mkdir(scope_, (race / ("p" + std::to_string(i)) / "q").string(), true);
         return "";
       }},
      {"exists",
       [&](int) {
         // False and a refusal are both fine, since they depend on where the link leads at that
         // moment. Only true counts as a leak.
         auto r = fs_exists(scope_, (race / "known_hosts").string());
         return std::holds_alternative<bool>(r) && std::get<bool>(r) ? "saw a key file" : "";
       }},
      {"read_dir",
       [&](int) {
         auto r = fs_read_dir(scope_, race.string());
         if (const auto* list = std::get_if<std::vector<DirEntry>>(&r)) {
           for (const auto& e : *list) {
             if (e.name == "known_hosts") return "listed the key folder";
           }
         }
         return "";
       }},
  };
  start_swapping();
  // Eight probes in 1000 rounds give the swap 8000 probe runs to land in. The first leak ends the
  // test and names the probe and the round.
  for (int round = 0; round < 1000; ++round) {
    for (const Probe& p : probes) {
      const std::string leak = p.run(round);
      ASSERT_EQ(leak, "") << p.what << " in round " << round;
    }
  }
  // Asks for a count above zero, since rounds without a swap would have shown nothing. Swapping
  // also ends here, before the key folder is examined.
  EXPECT_GT(stop_swapping(), 0);
  // A name such as w17 or m17 in this list would mean that a write or a new folder had ended up
  // among the keys.
  EXPECT_EQ(key_folder_names(), fixture_key_names());
  EXPECT_EQ(slurp(keys_ / "id_rsa"), kSecret);
}

}  // namespace
}  // namespace lumaquill::shell
