#include "tracking/tracking_writer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"
#include "tracking/event_queue.h"
#include "tracking/recording_console.h"
#include "tracking/tracking_file.h"

namespace lumaquill::tracking {
namespace {

namespace fs = std::filesystem;
using platform::CaptureContext;
using platform::KeyChange;
using platform::PointerMove;
using testing::RecordingConsole;
using testing::TempFolder;

constexpr auto kPatience = std::chrono::seconds(30);
const std::vector<std::string> kFinishedLine = {"Tracking writer finished\n"};

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
  return found;
}

// Waits until `done` holds, up to kPatience.
template <class Done>
bool eventually(Done done) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

fs::path part_of(fs::path path) { return path += ".part"; }

// Events of two kinds, so a file says which thread pushed each one.
TrackingEvent move_event(std::uint64_t i) {
  return {i, PointerMove{static_cast<double>(i), -1.0 * static_cast<double>(i), "default"}};
}
TrackingEvent key_event(std::uint64_t i) { return {i, KeyChange{"A", i % 2 == 0, {"Shift"}}}; }

TEST(TrackingWriter, EventsFromTwoThreadsAllLandInTheFile) {
  TempFolder folder;
  const fs::path path = folder.path() / "tracking_1.json";
  testing::write_file(path, "an older file of the same name");
  RecordingConsole console;
  const CaptureContext context{-1920, 0, 1920, 1080};
  auto writer = TrackingWriter::start(path, context, console);

  // Together well past the 64 KiB that makes the writer write out mid-session, and below the
  // queue's capacity, so none may be dropped however slow the writer is.
  constexpr std::uint64_t kEach = 5000;
  std::thread mouse([&] {
    for (std::uint64_t i = 0; i < kEach; ++i) EXPECT_TRUE(writer->push(move_event(i)));
  });
  std::thread keys([&] {
    for (std::uint64_t i = 0; i < kEach; ++i) EXPECT_TRUE(writer->push(key_event(i)));
  });
  mouse.join();
  keys.join();
  writer->finish();
  ASSERT_TRUE(writer->wait_finished(kPatience));
  EXPECT_TRUE(writer->finished());
  EXPECT_FALSE(writer->push(move_event(0)));

  EXPECT_EQ(entries(folder.path()), std::vector<fs::path>{path});
  const std::string text = read_all(path);
  // Each thread's events in its own order; how the two interleave is up to the scheduler.
  std::vector<TrackingEvent> in_file;
  std::uint64_t moves = 0, key_presses = 0;
  const nlohmann::json parsed = nlohmann::json::parse(text);
  for (const auto& e : parsed.at("events")) {
    const auto timestamp = e.at("timestamp").get<std::uint64_t>();
    const bool is_move = e.at("type") == "move";
    EXPECT_EQ(timestamp, is_move ? moves++ : key_presses++);
    in_file.push_back(is_move ? move_event(timestamp) : key_event(timestamp));
  }
  EXPECT_EQ(moves, kEach);
  EXPECT_EQ(key_presses, kEach);
  // Written in pieces, the file is still exactly the one-piece text.
  EXPECT_EQ(text, tracking_file_text(context, in_file));
  EXPECT_EQ(writer->dropped(), 0u);
  EXPECT_EQ(console.out_lines(), kFinishedLine);
  EXPECT_TRUE(console.err_lines().empty());
}

TEST(TrackingWriter, DestroyedWithoutFinishStillWritesTheFile) {
  TempFolder folder;
  const fs::path path = folder.path() / "tracking.json";
  RecordingConsole console;
  TrackingWriter::start(path, std::nullopt, console).reset();
  EXPECT_EQ(read_all(path), tracking_file_text(std::nullopt, {}));
  EXPECT_EQ(console.out_lines(), kFinishedLine);
}

// What has arrived reaches the disk within about a second, while the session goes on.
TEST(TrackingWriter, WritesOutDuringTheSession) {
  TempFolder folder;
  const fs::path path = folder.path() / "tracking.json";
  RecordingConsole console;
  auto writer = TrackingWriter::start(path, std::nullopt, console);
  ASSERT_TRUE(writer->push(key_event(7)));
  const std::string so_far = tracking_file_head(std::nullopt) +
                             std::string(tracking_event_separator(true)) +
                             tracking_event_text(key_event(7));
  EXPECT_TRUE(eventually([&] { return read_all(part_of(path)) == so_far; }));
  EXPECT_FALSE(fs::exists(path));
  writer->finish();
  ASSERT_TRUE(writer->wait_finished(kPatience));
  EXPECT_EQ(read_all(path), tracking_file_text(std::nullopt, {key_event(7)}));
  EXPECT_FALSE(fs::exists(part_of(path)));
}

TEST(TrackingWriter, CancelLeavesNothing) {
  TempFolder folder;
  const fs::path path = folder.path() / "tracking.json";
  RecordingConsole console;
  auto writer = TrackingWriter::start(path, std::nullopt, console);
  // Cancelled once the file is begun, so there is a .part to take away.
  ASSERT_TRUE(eventually([&] { return fs::exists(part_of(path)); }));
  for (std::uint64_t i = 0; i < 100; ++i) writer->push(move_event(i));
  writer->cancel();
  writer->finish();  // too late: the cancel stands
  ASSERT_TRUE(writer->wait_finished(kPatience));
  EXPECT_TRUE(entries(folder.path()).empty());
  EXPECT_FALSE(writer->push(move_event(0)));
  EXPECT_EQ(console.out_lines(), kFinishedLine);
  EXPECT_TRUE(console.err_lines().empty());
}

TEST(TrackingWriter, FailuresAreReportedAndLeaveNoPartFile) {
  TempFolder folder;
  const fs::path taken = folder.path() / "taken.json";
  fs::create_directories(taken / "inside");
  const struct {
    fs::path path;
    std::string error;
  } cases[] = {
      {folder.path() / "missing" / "tracking.json",
       "Failed to create tracking file: No such file or directory\n"},
      // A folder of that name cannot be replaced by the finished file.
      {taken, "Failed to rename tracking file " + taken.string() + ".part to " + taken.string() +
                  ": Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RecordingConsole console;
    auto writer = TrackingWriter::start(c.path, std::nullopt, console);
    writer->push(move_event(1));
    writer->finish();
    ASSERT_TRUE(writer->wait_finished(kPatience));
    EXPECT_EQ(console.err_lines(), std::vector<std::string>{c.error});
    EXPECT_EQ(console.out_lines(), kFinishedLine);
    EXPECT_EQ(entries(folder.path()), std::vector<fs::path>{taken});
  }
  EXPECT_EQ(entries(taken), std::vector<fs::path>{taken / "inside"});
}

TEST(TrackingWriter, FullQueueDropsAndCounts) {
  TempFolder folder;
  const fs::path path = folder.path() / "tracking.json";
  RecordingConsole console;
  auto writer = TrackingWriter::start(path, std::nullopt, console, /*queue_capacity=*/0);
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_FALSE(writer->push(move_event(i)));
  EXPECT_EQ(writer->dropped(), 3u);
  writer->finish();
  ASSERT_TRUE(writer->wait_finished(kPatience));
  EXPECT_EQ(read_all(path), tracking_file_text(std::nullopt, {}));
}

TEST(TrackingEventQueue, RefusesWhenFullOrClosedAndHandsOverInOrder) {
  EventQueue queue(2);
  EXPECT_TRUE(queue.push(move_event(1)));
  EXPECT_TRUE(queue.push(key_event(2)));
  EXPECT_FALSE(queue.push(move_event(3)));
  EXPECT_EQ(queue.dropped(), 1u);

  std::vector<TrackingEvent> taken;
  EXPECT_FALSE(queue.take(taken, std::nullopt));
  EXPECT_EQ(taken, (std::vector<TrackingEvent>{move_event(1), key_event(2)}));

  taken.clear();
  EXPECT_TRUE(queue.push(move_event(4)));  // room again once taken
  queue.close();
  EXPECT_FALSE(queue.push(move_event(5)));
  EXPECT_EQ(queue.dropped(), 1u);  // refused after the end, not dropped for lack of room
  EXPECT_TRUE(queue.take(taken, std::nullopt));
  EXPECT_EQ(taken, std::vector<TrackingEvent>{move_event(4)});

  // Nothing queued and a deadline already past: back at once with nothing.
  EventQueue idle(2);
  taken.clear();
  EXPECT_FALSE(idle.take(taken, std::chrono::steady_clock::now()));
  EXPECT_TRUE(taken.empty());
}

}  // namespace
}  // namespace lumaquill::tracking
