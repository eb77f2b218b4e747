/*
 * Tests which video encoders are offered, from plain text matching up to real processes.
 * `codec_options` gets an encoder list, adapter text and a trial callback, `graphics_adapters`
 * reads a made-up DRM folder, and `detect_codecs` joins the two by running a scripted FFmpeg that
 * logs its arguments. One test runs the FFmpeg found on PATH instead. The catalog tests swap
 * detection for scripted answers, so they check only what is remembered and when detection runs
 * again.
 */
#include "video/recorder/encoder_detection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace lumaquill::video::recorder {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::process::Command;
using testing::TempFolder;
using testing::write_file;

// As FFmpeg prints its encoder list, less most of it.
constexpr const char* kAllListed =
    " V....D libx264              libx264 H.264 / AVC / MPEG-4 AVC (codec h264)\n"
    " V....D h264_nvenc           NVIDIA NVENC H.264 encoder (codec h264)\n"
    " V....D h264_amf             AMD AMF H.264 Encoder (codec h264)\n"
    " V..... h264_qsv             H.264 (Intel Quick Sync Video acceleration) (codec h264)\n";

// Keeps only the ids, in order, so that tests about selection do not depend on the labels.
std::vector<std::string> ids(const std::vector<CodecOption>& options) {
  std::vector<std::string> out;
  for (const auto& o : options) out.push_back(o.id);
  return out;
}

TEST(EncoderDetectionTest, OffersHardwareEncodersOfPresentVendorsThatFfmpegListsAndRuns) {
  struct Case {
    const char* name;
    std::string encoders;
    std::string adapters;
    std::set<std::string> failing;  // encoders whose trial encode fails
    std::vector<std::string> offered;
    // Ids in the order the trial callback gets them. It stays empty where the listing or the
    // adapters already rule an encoder out, and libx264 is in no row because it is offered without
    // a trial.
    std::vector<std::string> tried;
  };
  const std::vector<Case> cases{
      {"no adapter", kAllListed, "", {}, {"libx264"}, {}},
      {"vendor word in capitals",
       kAllListed,
       "NVIDIA GeForce RTX 3060",
       {},
       {"libx264", "h264_nvenc"},
       {"h264_nvenc"}},
      {"an AMD Radeon adapter",
       kAllListed,
       "AMD Radeon RX 6600",
       {},
       {"libx264", "h264_amf"},
       {"h264_amf"}},
      {"radeon alone names AMD",
       kAllListed,
       "Radeon Pro",
       {},
       {"libx264", "h264_amf"},
       {"h264_amf"}},
      {"NVIDIA and Intel with all three listed",
       kAllListed,
       "Intel UHD 770\nNVIDIA RTX 4070",
       {},
       {"libx264", "h264_nvenc", "h264_qsv"},
       {"h264_nvenc", "h264_qsv"}},
      {"NVENC listed but only an Intel adapter, QSV not listed",
       " V....D h264_nvenc NVIDIA NVENC H.264 encoder\n",
       "intel",
       {},
       {"libx264"},
       {}},
      {"listed and present but the trial fails",
       kAllListed,
       "nvidia\nintel\n",
       {"h264_nvenc"},
       {"libx264", "h264_qsv"},
       {"h264_nvenc", "h264_qsv"}},
      {"encoder names match only as printed",
       " V....D H264_NVENC\n V....D hevc_nvenc NVIDIA NVENC hevc encoder\n",
       "nvidia",
       {},
       {"libx264"},
       {}},
      {"FFmpeg printed nothing", "", "nvidia amd intel", {}, {"libx264"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tried;
    // Recording comes before answering, so a failed trial still counts as tried: when h264_nvenc
    // fails, `tried` holds it and h264_qsv, but only h264_qsv joins libx264 in the offer.
    const auto options = codec_options(c.encoders, c.adapters, [&](const std::string& id) {
      tried.push_back(id);
      return !c.failing.contains(id);
    });
    EXPECT_EQ(ids(options), c.offered);
    EXPECT_EQ(tried, c.tried);
  }
}

TEST(EncoderDetectionTest, RowsCarryTheirLabelsAndGoOutAsIdThenName) {
  const auto options = codec_options(kAllListed, "nvidia amd intel", [](auto&) { return true; });
  EXPECT_EQ(options, (std::vector<CodecOption>{{"libx264", "CPU (libx264)"},
                                               {"h264_nvenc", "NVIDIA (NVENC)"},
                                               {"h264_amf", "AMD (AMF)"},
                                               {"h264_qsv", "Intel (QSV)"}}));
  // The dumped text is compared as a whole, so the order of the keys counts too, and an empty list
  // has to come out as an array rather than null.
  EXPECT_EQ(codec_options_json({options[0], options[1]}).dump(),
            R"j([{"id":"libx264","name":"CPU (libx264)"},)j"
            R"j({"id":"h264_nvenc","name":"NVIDIA (NVENC)"}])j");
  EXPECT_EQ(codec_options_json({}).dump(), "[]");
}

TEST(EncoderDetectionTest, AdaptersAreTheVendorsOfTheDrmCards) {
  TempFolder drm("lq-drm");
  // Lays out one entry as the kernel does, with the PCI vendor id as text in
  // `<name>/device/vendor`.
  const auto card = [&](const std::string& name, const std::string& vendor) {
    fs::create_directories(drm.path() / name / "device");
    write_file(drm.path() / name / "device" / "vendor", vendor);
  };
  card("card1", "0x10de\n");
  card("card0", "0x8086\n");
  card("card2", "0x1AF4\n");       // a virtual adapter: no vendor word
  card("card3", "0x10DE");         // a second NVIDIA card, in capitals, no line end
  card("renderD128", "0x1002\n");  // not a card
  fs::create_directories(drm.path() / "card0-DP-1");        // a connector: no device
  fs::create_directories(drm.path() / "card4" / "device");  // no vendor file
  write_file(drm.path() / "version", "drm 1.1.0\n");

  // Lines follow the card names, not the order of creation: card0 gives intel, card1 gives nvidia,
  // and the second 0x10DE of card3 adds no line.
  EXPECT_EQ(graphics_adapters(drm.path()), "intel\nnvidia\n");
  EXPECT_EQ(graphics_adapters(drm.path() / "missing"), "");

  // The id that was passed over under renderD128 counts once it belongs to a card.
  card("card5", "0x1002\n");
  EXPECT_EQ(graphics_adapters(drm.path()), "intel\nnvidia\namd\n");
}

// A stand-in for FFmpeg: a script that answers the encoder query with `encoders` and a trial
// encode as `trial` says (a shell fragment run with the arguments in "$@").
class FakeFfmpeg {
 public:
  // The script appends its arguments to `calls` as one line, then branches. `$2` is `-encoders`
  // only in the list query, which prints the listing and exits with 1, so each test using this
  // class also relies on that exit code being ignored. Any other call falls through to `trial`.
  FakeFfmpeg(const std::string& encoders, const std::string& trial) {
    const auto listing = write_file(folder_.path() / "encoders.txt", encoders);
    path_ = write_file(folder_.path() / "ffmpeg",
                       "#!/bin/sh\n"
                       "printf '%s\\n' \"$*\" >> '" +
                           (folder_.path() / "calls").string() +
                           "'\n"
                           "if [ \"$2\" = -encoders ]; then cat '" +
                           listing.string() + "'; exit 1; fi\n" + trial + "\n");
    ::chmod(path_.c_str(), 0755);
  }
  platform::ProgramLookup lookup() const {
    // The path is captured by value, but the script it names lives in `folder_`, so keep this
    // object alive while the lookup is in use.
    return [path = path_]() -> Result<Command> {
      Command c;
      c.program = path;
      return c;
    };
  }
  // One string for each run, in the order of the runs. `$*` joined the arguments with spaces, so
  // the borders between them are gone. If the script never ran there is no file, and the result is
  // empty.
  std::vector<std::string> calls() const {
    std::vector<std::string> out;
    std::ifstream in(folder_.path() / "calls");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  TempFolder folder_{"lq-ffmpeg"};
  fs::path path_;
};

// Gives each test a DRM folder with an NVIDIA and an Intel card. NVENC and QSV are then
// candidates, while AMF is not tried although `kAllListed` names it.
class DetectCodecsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [card, vendor] : {std::pair{"card0", "0x10de\n"}, {"card1", "0x8086\n"}}) {
      fs::create_directories(drm_.path() / card / "device");
      write_file(drm_.path() / card / "device" / "vendor", vendor);
    }
  }
  fs::path drm() const { return drm_.path(); }

 private:
  TempFolder drm_{"lq-drm"};
};

TEST_F(DetectCodecsTest, ListsProbesAndOffersWhatRuns) {
  // The trial passes for NVENC only.
  const FakeFfmpeg ffmpeg(kAllListed,
                          R"(case "$*" in *"-c:v h264_nvenc "*) exit 0;; esac; exit 1)");
  const auto detected = detect_codecs(ffmpeg.lookup(), drm());
  ASSERT_TRUE(detected) << detected.error();
  EXPECT_EQ(ids(*detected), (std::vector<std::string>{"libx264", "h264_nvenc"}));
  const std::string trial =
      "-hide_banner -nostdin -loglevel error -f lavfi -i color=c=black:s=256x256:r=30 "
      "-frames:v 1 -c:v ";
  // Pins the exact command lines and their order: the list query first, then one trial for each
  // candidate, which encodes a single black frame and throws the result away.
  EXPECT_EQ(ffmpeg.calls(),
            (std::vector<std::string>{"-hide_banner -encoders", trial + "h264_nvenc -f null -",
                                      trial + "h264_qsv -f null -"}));
}

TEST_F(DetectCodecsTest, OnlyStandardOutputIsSearchedAndTheExitCodeIsNot) {
  // The list goes to standard error, and the query exits with 3: no encoder is found.
  TempFolder folder("lq-ffmpeg");
  const auto script =
      write_file(folder.path() / "ffmpeg", std::string("#!/bin/sh\nprintf '%s' '") + kAllListed +
                                               "' >&2\n[ \"$2\" = -encoders ] && exit 3; exit 0\n");
  ::chmod(script.c_str(), 0755);
  const platform::ProgramLookup lookup = [&]() -> Result<Command> {
    Command c;
    c.program = script;
    return c;
  };
  const auto detected = detect_codecs(lookup, drm());
  ASSERT_TRUE(detected) << detected.error();
  // The script lets every trial succeed, so an encoder found in the list would have been offered.
  // libx264 alone shows that the text on standard error was not searched.
  EXPECT_EQ(ids(*detected), std::vector<std::string>{"libx264"});
}

TEST_F(DetectCodecsTest, FailsWithTheLookupsTextOrTheSpawnsText) {
  const platform::ProgramLookup none = [] { return Result<Command>(Error{"no ffmpeg here"}); };
  const auto refused = detect_codecs(none, drm());
  ASSERT_FALSE(refused);
  // The lookup's error comes through unaltered, without a prefix.
  EXPECT_EQ(refused.error(), "no ffmpeg here");

  const platform::ProgramLookup missing = [] {
    Command c;
    c.program = "/nonexistent/lq/ffmpeg";
    return Result<Command>(std::move(c));
  };
  const auto unstarted = detect_codecs(missing, drm());
  ASSERT_FALSE(unstarted);
  EXPECT_NE(unstarted.error().find("/nonexistent/lq/ffmpeg"), std::string::npos);
}

TEST_F(DetectCodecsTest, ATrialThatHangsIsCutOffAndFails) {
  // `exec` puts sleep in the place of the shell, so ending that one process ends the trial. A
  // child of the shell could live on and hold the output open.
  const FakeFfmpeg ffmpeg(kAllListed, "exec sleep 30");
  auto command = ffmpeg.lookup()();
  ASSERT_TRUE(command);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(encoder_works(std::move(*command), "h264_nvenc", 200ms));
  // The bound lies far above the 200 ms limit, to allow for a slow machine, and far below the 30 s
  // sleep, so passing means the trial was cut off.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// The FFmpeg of this machine: it lists NVENC and QSV, but without their hardware a trial encode
// fails, so they are not offered even when the adapters claim the vendors.
TEST_F(DetectCodecsTest, TheInstalledFfmpegOffersTheSoftwareEncoderAndNoAbsentHardware) {
  const auto program = platform::process::find_on_path("ffmpeg");
  if (!program) GTEST_SKIP() << "no ffmpeg on PATH";
  if (fs::exists("/dev/nvidiactl")) GTEST_SKIP() << "this machine has an NVIDIA driver";
  const platform::ProgramLookup lookup = [&]() -> Result<Command> {
    Command c;
    c.program = *program;
    return c;
  };
  auto probe = lookup();
  EXPECT_TRUE(encoder_works(std::move(*probe), "libx264"));
  // The first trial consumed its command, so the lookup has to make a new one.
  probe = lookup();
  EXPECT_FALSE(encoder_works(std::move(*probe), "h264_nvenc"));

  const auto here = detect_codecs(lookup);
  ASSERT_TRUE(here) << here.error();
  ASSERT_FALSE(here->empty());
  // Only the first row is fixed here, since what follows depends on the hardware of the machine.
  EXPECT_EQ((*here)[0], (CodecOption{"libx264", "CPU (libx264)"}));

  // The made-up cards claim NVIDIA and Intel, so the adapters no longer rule NVENC out and the
  // failing trial has to.
  const auto claimed = detect_codecs(lookup, drm());
  ASSERT_TRUE(claimed) << claimed.error();
  const auto offered = ids(*claimed);
  EXPECT_EQ(std::count(offered.begin(), offered.end(), "h264_nvenc"), 0);
  // Without a render device QSV cannot run either.
  if (!fs::exists("/dev/dri")) {
    EXPECT_EQ(offered, std::vector<std::string>{"libx264"});
  }
}

// A detection that answers what the test says and counts how often it ran.
struct ScriptedDetection {
  // One answer for each run, the last one repeating. It must not be empty, or `at` throws on the
  // first run.
  std::vector<Result<std::vector<CodecOption>>> answers;
  std::size_t runs = 0;
  CodecCatalog::Detect detect() {
    // Holds a pointer to this struct, which must therefore outlive the catalog and stay where it
    // is.
    return [this](const platform::ProgramLookup&) {
      // With three answers, runs one to three take indexes 0, 1 and 2, and a fourth takes index 2
      // again.
      return answers.at(std::min(runs++, answers.size() - 1));
    };
  }
};

// The scripted detection ignores its lookup, so this error text would show up in a result only if
// the catalog called the lookup itself.
const platform::ProgramLookup kNoLookup = [] { return Result<Command>(Error{"not to be used"}); };
const CodecOption kCpu{"libx264", "CPU (libx264)"};
const CodecOption kNvenc{"h264_nvenc", "NVIDIA (NVENC)"};

// Folds a check into one string, so that a table can hold passes and error texts alike.
std::string check_text(CodecCatalog& catalog, const std::string& codec) {
  const auto checked = catalog.check(codec, kNoLookup);
  return checked ? "ok" : checked.error();
}

TEST(CodecCatalogTest, ChecksAgainstTheRememberedListDetectingOnceWhenThereIsNone) {
  ScriptedDetection scripted{{std::vector<CodecOption>{kCpu, kNvenc}}};
  CodecCatalog catalog(scripted.detect());
  EXPECT_EQ(check_text(catalog, "libx264"), "ok");
  EXPECT_EQ(scripted.runs, 0u);  // the software encoder needs no detection

  struct Case {
    std::string codec, answer;
  };
  // The first row sets off the one detection and the others use its list. Ids must match exactly,
  // so capitals and the empty string are refused.
  const std::vector<Case> cases{
      {"h264_nvenc", "ok"},
      {"h264_qsv", "Video encoder \"h264_qsv\" is not available on this machine"},
      {"H264_NVENC", "Video encoder \"H264_NVENC\" is not available on this machine"},
      {"", "Video encoder \"\" is not available on this machine"},
      {"libx264", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codec);
    EXPECT_EQ(check_text(catalog, c.codec), c.answer);
  }
  // Three of the five checks were refused, and still there was one run: an id missing from the
  // remembered list does not start another detection.
  EXPECT_EQ(scripted.runs, 1u);
}

TEST(CodecCatalogTest, ADetectionReplacesTheListAndAFailedOneIsNotRemembered) {
  ScriptedDetection scripted{{Error{"ffmpeg is missing"}, std::vector<CodecOption>{kCpu, kNvenc},
                              std::vector<CodecOption>{kCpu}}};
  CodecCatalog catalog(scripted.detect());
  EXPECT_EQ(check_text(catalog, "h264_nvenc"), "ffmpeg is missing");
  EXPECT_EQ(check_text(catalog, "h264_nvenc"), "ok");  // detected again
  EXPECT_EQ(scripted.runs, 2u);

  // An explicit detection runs even though a list is remembered, and its answer, here without
  // NVENC, takes the place of that list.
  const auto now = catalog.detect(kNoLookup);
  ASSERT_TRUE(now);
  EXPECT_EQ(*now, std::vector<CodecOption>{kCpu});
  EXPECT_EQ(check_text(catalog, "h264_nvenc"),
            "Video encoder \"h264_nvenc\" is not available on this machine");
  // Two checks and the explicit detection make three runs. The last check added none, since it
  // found a list to go by.
  EXPECT_EQ(scripted.runs, 3u);
}

}  // namespace
}  // namespace lumaquill::video::recorder
