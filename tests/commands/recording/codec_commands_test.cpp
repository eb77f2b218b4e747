/*
 * Runs the registered get_available_codecs command against a small context and checks its reply,
 * along with the encoder list it leaves in the recorder state. The fixture manages a recorder
 * state for each test, and a test adds the program lookup itself, so the case without a lookup can
 * be tried first. A shell script takes the place of FFmpeg, which makes the encoders it reports
 * known in advance.
 */
#include "commands/recording/codec_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "commands/ffmpeg_of.h"
#include "commands/recording/app_recorder_host.h"
#include "platform/programs/external_programs.h"
#include "temp_folder.h"

namespace lumaquill::commands::recording {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::TempFolder;
using testing::write_file;

class StateContext final : public CommandContext {
 public:
  // Throws so that a command reaching for the platform shows up as a failure here.
  platform::Platform& platform() override { throw std::logic_error("no platform in this test"); }
  shell::ManagedState& state() override { return state_; }
  const fs::path& log_folder() override { return log_; }
  std::string app_version() override { return "0.0.0-test"; }
  // Runs the task at once on the caller's thread, so the reply of an async command has arrived by
  // the time run returns.
  void spawn(std::function<void(CommandContext&)> task) override { task(*this); }

 private:
  shell::ManagedState state_;
  fs::path log_ = "/nonexistent/logs";
};

struct Answer {
  bool ok = false;
  json value;
};

// Runs the registered command the way the table does and takes its one reply.
Answer call_get_available_codecs(CommandContext& context) {
  std::optional<Answer> answer;
  for (const auto& row : codec_commands()) {
    if (row->name() != "get_available_codecs") continue;
    EXPECT_EQ(row->mode(), CommandMode::Async);
    shell::InvokeRequest request;
    request.command = "get_available_codecs";
    request.args = json::object();
    // The resolver writes to a local by reference, which holds because the context runs spawned
    // tasks before run returns.
    row->run(context, request, shell::InvokeResolver([&](bool ok, json value) {
               answer = {ok, std::move(value)};
             }));
  }
  // Records a failure without ending the test; the caller then gets a default Answer with ok false
  // and a null value.
  if (!answer) ADD_FAILURE() << "no reply";
  return answer.value_or(Answer{});
}

class CodecCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context.state().manage(
        std::make_shared<video::recorder::VideoRecorderState>(video::recorder::RecorderBackends{}),
        "lumaquill_lib::video::recorder::VideoRecorderState");
  }
  // Called by the tests and not by SetUp, since one of them needs the state before any lookup
  // exists.
  void manage_programs(const fs::path& beside) {
    context.state().manage(platform::make_installed_programs({"ffmpeg"}, beside, std::string()),
                           "lumaquill::platform::ExternalPrograms");
  }
  StateContext context;
  TempFolder folder{"lq-codecs"};
};

TEST_F(CodecCommandsTest, AnswersTheDetectedEncodersThroughTheProgramsFfmpeg) {
  // With graphics adapters present, hardware encoders could rightly be offered and the exact list
  // below would not hold.
  if (!video::recorder::graphics_adapters().empty()) GTEST_SKIP() << "this machine has adapters";
  // Lists every hardware encoder; a machine without their adapters is offered none of them.
  const auto ffmpeg = write_file(folder.path() / "ffmpeg",
                                 "#!/bin/sh\necho ' V....D h264_nvenc'; echo ' V..... h264_qsv'\n");
  ::chmod(ffmpeg.c_str(), 0755);
  manage_programs(folder.path());

  const auto answer = call_get_available_codecs(context);
  EXPECT_TRUE(answer.ok);
  // The two hardware encoders the script prints are dropped, and libx264 is offered although the
  // script never prints it. The raw string needs its own delimiter because the text contains a
  // parenthesis followed by a quote, which would end a plain one.
  EXPECT_EQ(answer.value.dump(), R"j([{"id":"libx264","name":"CPU (libx264)"}])j");
  // What the start of a recording is checked against now.
  const auto state = context.state().get<video::recorder::VideoRecorderState>();
  // The callback would supply FFmpeg for a new detection. Getting the "not available" text rather
  // than the callback's error shows that the check uses the list the command stored.
  const auto checked = state->codecs().check(
      "h264_nvenc", [] { return Result<platform::process::Command>(Error{"not detected again"}); });
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error(), "Video encoder \"h264_nvenc\" is not available on this machine");
}

TEST_F(CodecCommandsTest, WithoutAnFfmpegTheCallFailsWithTheLookupsText) {
  // Must come before manage_programs: a missing lookup and a lookup that finds nothing have
  // different texts.
  const auto unmanaged = call_get_available_codecs(context);
  EXPECT_FALSE(unmanaged.ok);
  EXPECT_EQ(unmanaged.value, "no program lookup for ffmpeg is set up");

  manage_programs(folder.path());
  const auto missing = call_get_available_codecs(context);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "ffmpeg was found neither beside the program nor on PATH");
  // The command passes the lookup's error on word for word, without a prefix of its own.
  EXPECT_EQ(ffmpeg_of(context)().error(), missing.value);
}

}  // namespace
}  // namespace lumaquill::commands::recording
