/*
 * Checks which input events InputTracker passes to a TrackingWriter and at what times. Most of it
 * injects events through fake hooks, finishes the writer and compares the file's bytes with the
 * text tracking_file_text() gives for the expected events. The last test uses hooks that fail to
 * start and reads the warning from a logger of its own.
 */
#include "tracking/input_tracker.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "tracking/recording_console.h"
#include "tracking/tracking_file.h"

namespace lumaquill::tracking {
namespace {

namespace fs = std::filesystem;
using platform::ButtonChange;
using platform::FakeInputHooks;
using platform::KeyChange;
using platform::PointerMove;
using platform::WheelTurn;

// Finishes the writer and waits for it before reading, as the file is not complete until then. A
// timeout marks the test failed but does not end it.
std::string finished_file(const std::shared_ptr<TrackingWriter>& writer, const fs::path& path) {
  writer->finish();
  EXPECT_TRUE(writer->wait_finished(std::chrono::seconds(30)));
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TrackingInputTracker, RecordsArmedEventsAtRecordingTimeAndSkipsPauses) {
  testing::TempFolder folder;
  testing::RecordingConsole console;
  FakeInputHooks hooks;
  InputTracker tracker(hooks);
  tracker.open();
  hooks.inject(ButtonChange{"Left", true});  // nothing armed yet
  EXPECT_FALSE(tracker.armed());

  const fs::path path = folder.path() / "tracking.json";
  auto writer = TrackingWriter::start(path, std::nullopt, console);
  std::optional<std::uint64_t> now = 120;
  // The clock reads `now` by reference, so the test sets the recording time by assigning to it; no
  // value means a pause.
  tracker.arm(writer, [&] { return now; });
  EXPECT_TRUE(tracker.armed());
  hooks.inject(PointerMove{10, 20, "pointer"});
  now = std::nullopt;  // paused
  hooks.inject(ButtonChange{"Right", true});
  now = 130;
  hooks.inject(KeyChange{"Esc", false, {}});
  tracker.disarm();
  tracker.disarm();  // twice is harmless
  EXPECT_FALSE(tracker.armed());
  hooks.inject(WheelTurn{0, 1});

  // Two of the five injected events remain: the one before arming, the one in the pause and the
  // one after disarming are left out.
  EXPECT_EQ(finished_file(writer, path),
            tracking_file_text(std::nullopt, {{120, PointerMove{10, 20, "pointer"}},
                                              {130, KeyChange{"Esc", false, {}}}}));
}

TEST(TrackingInputTracker, ArmingAgainMovesEventsToTheNewSession) {
  testing::TempFolder folder;
  testing::RecordingConsole console;
  FakeInputHooks hooks;
  InputTracker tracker(hooks);
  tracker.open();
  const fs::path first_path = folder.path() / "first.json";
  const fs::path second_path = folder.path() / "second.json";
  auto first = TrackingWriter::start(first_path, std::nullopt, console);
  auto second = TrackingWriter::start(second_path, std::nullopt, console);

  // Each session has a fixed clock, 1 or 2, so the times in the files show which clock stamped an
  // event.
  tracker.arm(first, [] { return std::uint64_t{1}; });
  hooks.inject(WheelTurn{0, -1});
  tracker.arm(second, [] { return std::uint64_t{2}; });
  hooks.inject(WheelTurn{3, 0});
  // The tracker let go of the first writer without finishing it.
  EXPECT_FALSE(first->finished());
  // Pushed past the tracker, to show that the first writer still accepts events; its time of 9
  // sets it apart from the tracker's.
  EXPECT_TRUE(first->push({9, WheelTurn{9, 9}}));

  EXPECT_EQ(finished_file(first, first_path),
            tracking_file_text(std::nullopt, {{1, WheelTurn{0, -1}}, {9, WheelTurn{9, 9}}}));
  EXPECT_EQ(finished_file(second, second_path),
            tracking_file_text(std::nullopt, {{2, WheelTurn{3, 0}}}));
}

// Hooks that cannot start, as without an X display.
class UnavailableHooks final : public platform::InputHooks {
 public:
  Result<void> start(platform::InputCallback) override {
    ++starts;
    return Error{"cannot open the X display"};
  }
  int starts = 0;
};

TEST(TrackingInputTracker, HooksStartWhenFirstOpenedAndTheirAbsenceIsOneWarning) {
  constexpr const char* kTarget = "lumaquill_lib::video::recorder";
  const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  // Level and message only, so the line compared below holds no time.
  sink->set_pattern("%l %v");
  // Registering a name that is already taken throws, so any earlier logger goes first.
  spdlog::drop(kTarget);
  spdlog::register_logger(std::make_shared<spdlog::logger>(kTarget, sink));

  UnavailableHooks hooks;
  {
    InputTracker tracker(hooks);
    EXPECT_EQ(hooks.starts, 0);  // a process that never records never opens the display
    EXPECT_TRUE(sink->last_formatted().empty());
    tracker.open();
    // The second call must neither try the hooks again nor repeat the warning.
    tracker.open();
    EXPECT_EQ(hooks.starts, 1);
    const auto lines = sink->last_formatted();
    ASSERT_EQ(lines.size(), 1u);
    // The sink's text ends with a line break, which is cut off before comparing.
    EXPECT_EQ(lines[0].substr(0, lines[0].find('\n')),
              "warning input tracking unavailable: cannot open the X display");
  }
  // Later tests in the process must not log into this sink.
  spdlog::drop(kTarget);
}

}  // namespace
}  // namespace lumaquill::tracking
