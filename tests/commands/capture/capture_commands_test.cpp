#include "commands/capture/capture_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/usable_cpus.h"
#include "platform/image/image_decoder.h"
#include "platform/image/png_codec.h"
#include "platform/monitors/monitor_layer.h"
#include "scoped_affinity.h"

namespace lumaquill::commands::capture {
namespace {

using nlohmann::json;
using platform::Image;
using platform::ImageResult;
using platform::Monitor;
using platform::Rect;
using platform::WindowRecord;

// What the fake capture layer answers, shared by all its sessions.
struct Script {
  // Holds either a list or an error. It starts as an empty list, so a test can push windows
  // straight into it.
  platform::WindowList windows = std::vector<WindowRecord>{};
  std::map<int, ImageResult> areas;  // by the area's x
  // Keyed by window id. An id without an entry answers "no content", as a window that cannot be
  // captured would.
  std::map<std::uint32_t, ImageResult> contents;
  // Keeps repeats, so a window grabbed twice shows up twice.
  std::vector<std::uint32_t> grabbed_windows;
  int sessions_opened = 0;
  std::set<int> window_grabbers;  // the sessions that grabbed windows, by their number
  // Guards the session counter, the two records of grabs and the content lookup. The windows and
  // areas are read without it, which holds as long as no test changes them while a command is
  // running.
  std::mutex mutex;
};

class FakeSession final : public platform::CaptureSession {
 public:
  explicit FakeSession(std::shared_ptr<Script> s) : s_(std::move(s)) {
    std::lock_guard lock(s_->mutex);
    // Numbers start at 1 and keep rising for the life of the Script, so two sessions of one test
    // cannot be confused.
    number_ = ++s_->sessions_opened;
  }
  platform::WindowList windows() override { return s_->windows; }
  // Answers with an error, so a command that began to depend on it would be noticed.
  Result<platform::WindowArea> window_area(std::uint32_t) override {
    return Error{"not asked for by these commands"};
  }
  ImageResult grab_area(const Rect& area) override {
    // Looks at x alone: two monitors in one test need different x values to get different
    // pictures, and the size asked for is not checked against the picture returned.
    auto it = s_->areas.find(area.x);
    return it == s_->areas.end() ? ImageResult(Error{"no such area"}) : it->second;
  }
  ImageResult grab_window(std::uint32_t id) override {
    std::lock_guard lock(s_->mutex);
    // Recorded before the lookup, so that failed grabs are counted as well.
    s_->grabbed_windows.push_back(id);
    s_->window_grabbers.insert(number_);
    auto it = s_->contents.find(id);
    return it == s_->contents.end() ? ImageResult(Error{"no content"}) : it->second;
  }
  bool usable() const override { return true; }

 private:
  std::shared_ptr<Script> s_;
  int number_ = 0;
};

class FakeLayer final : public platform::CaptureLayer {
 public:
  explicit FakeLayer(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  // Each call makes a new session on the same Script, which is how separate connections can be
  // told apart while sharing their answers.
  platform::SessionResult open_session() override { return std::make_unique<FakeSession>(s_); }

 private:
  std::shared_ptr<Script> s_;
};

class FixedMonitors final : public platform::MonitorLayer {
 public:
  explicit FixedMonitors(platform::MonitorList list) : list_(std::move(list)) {}
  platform::MonitorList monitors() override { return list_; }

 private:
  platform::MonitorList list_;
};

Image solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image{w, h, {}};
  image.rgba.reserve(image.byte_size());
  // The product is taken in std::size_t, so it does not wrap at 32 bits for large sizes. Alpha is
  // 255 throughout, which lets a decoded picture compare equal to the one expected.
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i)
    image.rgba.insert(image.rgba.end(), {r, g, b, 255});
  return image;
}

Monitor monitor(std::string name, Rect bounds, bool primary) {
  return Monitor{std::move(name), primary, bounds, bounds, 1.0};
}

// ADD_FAILURE marks the test as failed but lets it run on, so callers get a null JSON value
// instead of dereferencing an error.
json ok(const CommandResult& r) {
  if (!r) ADD_FAILURE() << "error: " << r.error();
  return r ? *r : json();
}

// A success turns into a text that no expected error matches, so one EXPECT_EQ covers both "it
// failed" and "with this message".
std::string error_of(const CommandResult& r) { return r ? "(succeeded)" : r.error(); }

Image decoded(const json& bytes) {
  // get_binary throws on JSON that is not binary, so the null left by a failed ok() ends the test
  // here.
  const auto& raw = bytes.get_binary();
  auto image = platform::decode_image(std::vector<std::uint8_t>(raw.begin(), raw.end()));
  if (!image) ADD_FAILURE() << image.error();
  return image.has_value() ? (*image) : Image{};
}

class FakeCaptureTest : public ::testing::Test {
 protected:
  std::shared_ptr<Script> script = std::make_shared<Script>();
  // The first factory captures this and reads script when it is called, so services must not be
  // used after the fixture is gone. The OCR factory fails with a known text, which shows whether a
  // command got as far as asking for an engine.
  CaptureServices services{[this] { return std::make_unique<FakeLayer>(script); },
                           [] { return platform::OcrEngineResult(Error{"no OCR here"}); }};
};

TEST(MonitorIdTest, FollowsTheNameNotThePosition) {
  const Monitor a = monitor("DP-1", {0, 0, 1920, 1080}, true);
  const Monitor moved = monitor("DP-1", {1920, 0, 1920, 1080}, false);
  const Monitor other = monitor("HDMI-1", {0, 0, 1920, 1080}, true);
  EXPECT_EQ(monitor_id(a), monitor_id(moved));
  EXPECT_NE(monitor_id(a), monitor_id(other));
  // Without names there is nothing to tell the two apart but their geometry and primary flag, and
  // their ids must still differ.
  EXPECT_NE(monitor_id(monitor("", {0, 0, 800, 600}, true)),
            monitor_id(monitor("", {800, 0, 800, 600}, false)));
}

TEST(GetMonitorsTest, ListsEveryMonitorWithItsGeometry) {
  FixedMonitors layer(std::vector<Monitor>{monitor("DP-1", {1920, 0, 2560, 1440}, false),
                                           monitor("", {0, 200, 1920, 1080}, true)});
  const json got = ok(get_monitors(layer));
  ASSERT_EQ(got.size(), 2u);
  // The expected id comes from a monitor with the same name but empty bounds, so this also fails
  // if geometry leaks into the id of a named monitor.
  EXPECT_EQ(got[0], (json{{"id", monitor_id(monitor("DP-1", {}, false))},
                          {"name", "DP-1"},
                          {"x", 1920},
                          {"y", 0},
                          {"width", 2560},
                          {"height", 1440},
                          {"is_primary", false}}));
  EXPECT_EQ(got[1]["name"], "Unknown Display");
  EXPECT_EQ(got[1]["is_primary"], true);
  EXPECT_EQ(got[1]["y"], 200);
  // An error of the layer has to reach the caller word for word, not as an empty list.
  FixedMonitors broken(Error{"cannot open the X display :9"});
  EXPECT_EQ(error_of(get_monitors(broken)), "cannot open the X display :9");
}

TEST_F(FakeCaptureTest, OpenWindowsLeaveOutWhatCannotBePicked) {
  // Window 2 is minimised, 3 and 4 have a side of zero, and 5, 6 and 8 have blank titles; 6 uses
  // an ideographic space, a no-break space and a tab. Window 7 stays and keeps the spaces around
  // its title, since blankness is a test and not a trim.
  script->windows = std::vector<WindowRecord>{
      {1, "Editor", "Code", false, 800, 600},
      {2, "Minimised", "App", true, 800, 600},
      {3, "Collapsed", "App", false, 800, 0},
      {4, "Zero wide", "App", false, 0, 10},
      {5, "   ", "App", false, 10, 10},
      {6, "\u3000\u00a0\t", "App", false, 10, 10},
      {7, "  spaced  ", std::nullopt, false, 10, 10},
      {8, "", "App", false, 10, 10},
  };
  const json got = ok(get_open_windows(services));
  EXPECT_EQ(got, (json{{{"id", "1"}, {"title", "Editor"}, {"app_name", "Code"}},
                       {{"id", "7"}, {"title", "  spaced  "}, {"app_name", "Unknown App"}}}));
  script->windows = Error{"the connection to the X display was lost"};
  EXPECT_EQ(error_of(get_open_windows(services)), "the connection to the X display was lost");
}

// U+200B has no width but is not white space by Unicode's definition. The overlong forms C0 A0 and
// E0 80 A0 would both give 0x20 in a lax decoder, so they check that malformed bytes are not taken
// for a space.
TEST(BlankTitleTest, OnlyUnicodeWhiteSpaceIsBlank) {
  const struct {
    const char* title;
    bool blank;
  } cases[] = {{"", true},          {" \t\n", true},        {"\u2003\u2028\u205f", true},
               {" a ", false},      {"\u200b", false},      {"\xff", false},
               {"\xc0\xa0", false}, {"\xe0\x80\xa0", false}};  // overlong spaces
  for (const auto& c : cases) EXPECT_EQ(blank_title(c.title), c.blank) << c.title;
}

TEST_F(FakeCaptureTest, FullscreenTakesThePrimaryOrTheAskedMonitor) {
  script->areas[0] = solid(4, 3, 255, 0, 0);
  script->areas[4] = solid(5, 2, 0, 0, 255);
  // The primary is second in the list, so a command that simply took the first monitor would
  // return the red picture.
  const Monitor left = monitor("L", {0, 0, 4, 3}, false), right = monitor("R", {4, 0, 5, 2}, true);
  FixedMonitors layer(std::vector<Monitor>{left, right});
  EXPECT_EQ(decoded(ok(capture_fullscreen(services, layer, std::nullopt))), solid(5, 2, 0, 0, 255));
  EXPECT_EQ(decoded(ok(capture_fullscreen(services, layer, monitor_id(left)))),
            solid(4, 3, 255, 0, 0));
  // One more than a known id is an id that neither monitor has. It must be an error and not fall
  // back to the primary.
  EXPECT_EQ(error_of(capture_fullscreen(services, layer, monitor_id(left) + 1)),
            "Monitor not found");
  FixedMonitors none(std::vector<Monitor>{});
  EXPECT_EQ(error_of(capture_fullscreen(services, none, std::nullopt)), "No monitor found");
  // No area is scripted at x 99, so the monitor is found and the grab itself fails.
  FixedMonitors failing(std::vector<Monitor>{monitor("X", {99, 0, 1, 1}, true)});
  EXPECT_EQ(error_of(capture_fullscreen(services, failing, std::nullopt)), "no such area");
}

// Ids are matched as text: "0123" and "123 " might parse to 123, yet they name no window.
TEST_F(FakeCaptureTest, WindowIsFoundByItsExactIdText) {
  script->windows =
      std::vector<WindowRecord>{{123, "t", "a", false, 2, 2}, {456, "", std::nullopt, true, 2, 2}};
  script->contents[123] = solid(2, 2, 1, 2, 3);
  script->contents[456] =
      Error{"the window is minimised or hidden, so it has no content to capture"};
  EXPECT_EQ(decoded(ok(capture_window(services, "123"))), solid(2, 2, 1, 2, 3));
  const struct {
    const char* id;
    const char* error;
  } cases[] = {
      {"abc", "Window not found"},
      {"0123", "Window not found"},
      {"123 ", "Window not found"},
      {"999", "Window not found"},
      // Minimised and untitled, yet found: the capture itself says why there is no picture.
      {"456", "the window is minimised or hidden, so it has no content to capture"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(capture_window(services, c.id)), c.error) << c.id;
}

TEST_F(FakeCaptureTest, PreviewsLeaveOutMonitorsThatFail) {
  // The height is floor(300 × h / w). For A that is 300 × 1080 / 1920 = 168.75, so 168; for C it
  // is 300 × 5 / 3000 = 0.5, so 0, and no preview can be made. B fails earlier, because x 1920 has
  // no area.
  script->areas[0] = solid(1920, 1080, 10, 20, 30);
  script->areas[3000] = solid(3000, 5, 1, 1, 1);  // too flat for a 300-wide preview
  const Monitor good = monitor("A", {0, 0, 1920, 1080}, true);
  FixedMonitors layer(std::vector<Monitor>{good, monitor("B", {1920, 0, 1920, 1080}, false),
                                           monitor("C", {3000, 0, 3000, 5}, false)});
  const json got = ok(get_monitor_previews(services, layer));
  // Has to stop the test: at() below throws when the key is missing.
  ASSERT_EQ(got.size(), 1u);
  const Image preview = decoded(got.at(std::to_string(monitor_id(good))));
  EXPECT_EQ(preview.width, 300u);
  EXPECT_EQ(preview.height, 168u);
}

TEST_F(FakeCaptureTest, ThumbnailsOfTheAskedWindowsOnly) {
  script->windows = std::vector<WindowRecord>{{1, "one", "a", false, 200, 100},
                                              {2, "two", "a", false, 640, 400},
                                              {3, "three", "a", true, 50, 50},
                                              {4, "four", "a", false, 10, 10}};
  script->contents[1] = solid(200, 100, 9, 9, 9);
  script->contents[2] = solid(640, 400, 9, 9, 9);
  // A grab that succeeds but yields a picture of no width must be left out like a failed one.
  script->contents[4] = Image{0, 10, {}};
  // 1 is asked for twice and 77 is not in the window list. 3 is minimised but still grabbed, and
  // drops out because it has no content.
  const json got = ok(get_window_thumbnails(services, {"2", "1", "1", "4", "77", "3"}));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(decoded(got.at("1")).height, 150u);  // enlarged from 200 wide
  // 300 × 400 / 640 = 187.5, rounded down.
  EXPECT_EQ(decoded(got.at("2")).height, 187u);
  std::vector<std::uint32_t> grabbed = script->grabbed_windows;
  // Several workers may grab at once, so the order of the record is not fixed.
  std::sort(grabbed.begin(), grabbed.end());
  EXPECT_EQ(grabbed, (std::vector<std::uint32_t>{1, 2, 3, 4})) << "each window once";
  // Asking for nothing gives an empty object, not null.
  EXPECT_EQ(ok(get_window_thumbnails(services, {})), json::object());
}

// A worker (a connection of its own) for each CPU the process may run on, not each of the
// machine's: under `taskset -c 0` the windows are grabbed one after another on one connection.
TEST_F(FakeCaptureTest, ThumbnailWorkersFollowTheUsableCpus) {
  for (std::uint32_t id = 1; id <= 6; ++id) {
    script->windows->push_back({id, "w", "a", false, 64, 48});
    script->contents[id] = solid(64, 48, 9, 9, 9);
  }
  // One CPU comes first, so a machine with a single CPU still checks that round before the skip
  // below leaves the whole test.
  for (const std::size_t cpus : {1, 2}) {
    testing::ScopedAffinity pinned(cpus);
    if (!pinned.pinned() || usable_cpus() < cpus) GTEST_SKIP() << "fewer than " << cpus << " CPUs";
    // Session numbers go on rising between rounds. Without this the second round would count the
    // first one's worker too, giving 3 in place of 2.
    script->window_grabbers.clear();
    EXPECT_EQ(ok(get_window_thumbnails(services, {"1", "2", "3", "4", "5", "6"})).size(), 6u);
    // Equality needs each worker to have grabbed at least one of the six windows, not merely to
    // have opened a session.
    EXPECT_EQ(script->window_grabbers.size(), cpus);
  }
}

// Returns an empty string, which the commands take as success, and keeps copies so that a test can
// see what was offered and how often.
class RecordingClipboard final : public platform::Clipboard {
 public:
  std::string set_image(const Image& image) override {
    images.push_back(image);
    return {};
  }
  std::string set_text(std::string_view text) override {
    texts.emplace_back(text);
    return {};
  }
  std::vector<Image> images;
  std::vector<std::string> texts;
};

TEST(ClipboardCommandsTest, PicturesAreDecodedBeforeTheyAreOffered) {
  RecordingClipboard clipboard;
  const Image picture = solid(3, 2, 40, 50, 60);
  const auto png = *platform::encode_png(picture);
  // Success carries no data, so the command answers JSON null. ok() gives null for an error as
  // well, but then it has already marked the test as failed.
  EXPECT_EQ(ok(copy_to_clipboard(clipboard, png)), nullptr);
  ASSERT_EQ(clipboard.images.size(), 1u);
  EXPECT_EQ(clipboard.images[0], picture);

  const std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_NE(error_of(copy_to_clipboard(clipboard, junk)).find("neither PNG nor JPEG"),
            std::string::npos);
  EXPECT_EQ(clipboard.images.size(), 1u) << "the clipboard is left as it was";

  EXPECT_EQ(ok(copy_text_to_clipboard(clipboard, "hé")), nullptr);
  EXPECT_EQ(clipboard.texts, std::vector<std::string>{"hé"});
}

// A PNG whose header gives `width` x `height` and which has no pixels at all.
std::vector<std::uint8_t> png_header(std::uint32_t width, std::uint32_t height) {
  // After the 8-byte signature comes the length of the chunk's data, 13: two 4-byte sizes and the
  // five bytes added below. Numbers in PNG are big-endian, hence the shifts from 24 down to 0.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                   0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (std::uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      png.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  png.insert(png.end(), {8, 6, 0, 0, 0});
  std::uint32_t crc = 0xffffffffu;
  // The checksum covers the chunk's type and data but not its length, so it starts at byte 12,
  // after 8 bytes of signature and 4 of length. It has to be right, or a decoder could reject the
  // header before its size matters.
  for (std::size_t i = 12; i < png.size(); ++i) {
    crc ^= png[i];
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // mixed in without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xffffffffu;
  for (int shift = 24; shift >= 0; shift -= 8)
    png.push_back(static_cast<std::uint8_t>(crc >> shift));
  return png;
}

// The limit counts pixels, not sides: 8000 × 5001 is 40,008,000 and refused, while 8000 × 5000 is
// exactly 40,000,000 and passes. 16384 × 16384 is 268,435,456, shown as 268 million.
TEST_F(FakeCaptureTest, OcrRefusesHugePicturesFromTheirHeader) {
  // Neither decoded (there are no pixels to decode) nor handed to an engine.
  EXPECT_EQ(error_of(ocr_image(services, png_header(16384, 16384))),
            "the picture is too large for text recognition: 16384x16384 pixels (268 million); "
            "at most 40 million pixels are recognised");
  EXPECT_NE(error_of(ocr_image(services, png_header(8000, 5001))).find("too large"),
            std::string::npos);
  // At the limit the picture goes on to be decoded, which this one cannot be.
  EXPECT_NE(error_of(ocr_image(services, png_header(8000, 5000))).find("PNG decoding"),
            std::string::npos);
}

// The OCR factory here can only fail, so the order of the checks shows in the message: junk gets
// the format error, and a good PNG gets the factory's own.
TEST_F(FakeCaptureTest, OcrRefusesBadBytesBeforeLoadingAnEngine) {
  const std::vector<std::uint8_t> junk(100, 0x42);
  EXPECT_NE(error_of(ocr_image(services, junk)).find("neither PNG nor JPEG"), std::string::npos);
  const auto png = *(platform::encode_png(solid(8, 8, 0, 0, 0)));
  EXPECT_EQ(error_of(ocr_image(services, png)), "no OCR here");
}

}  // namespace
}  // namespace lumaquill::commands::capture
