#pragma once

// What the editor and export command tests share: a context that keeps the events sent, a way
// to run one registered command as the table does, the clip and sounds FFmpeg makes once per
// test binary, and a run of a body as an unprivileged user (modes mean nothing to root).

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "commands/command.h"
#include "platform/process/child_process.h"
#include "platform/programs/external_programs.h"
#include "temp_folder.h"

namespace lumaquill::testing {

class EditorTestContext final : public CommandContext {
 public:
  // FFmpeg is looked up on PATH, as the program does when none ships beside it; `beside` puts
  // a fake one first.
  explicit EditorTestContext(std::filesystem::path beside = {}) {
    state_.manage(platform::make_installed_programs({"ffmpeg"}, std::move(beside)),
                  "lumaquill::platform::ExternalPrograms");
  }
  platform::Platform& platform() override { throw std::logic_error("no platform in this test"); }
  shell::ManagedState& state() override { return state_; }
  const std::filesystem::path& log_folder() override { return log_; }
  std::string app_version() override { return "0.0.0-test"; }
  void spawn(std::function<void(CommandContext&)> task) override { task(*this); }
  void emit_all(const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(mutex_);
    events_.emplace_back(event, payload);
  }
  std::vector<std::pair<std::string, nlohmann::json>> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  shell::ManagedState state_;
  std::filesystem::path log_ = "/nonexistent/logs";
  std::mutex mutex_;
  std::vector<std::pair<std::string, nlohmann::json>> events_;
};

struct Reply {
  bool ok = false;
  nlohmann::json value;
};

// Runs `name` from `rows` with `args` the way the table does and takes its one reply.
inline Reply call_command(const CommandRows& rows, CommandContext& context, const std::string& name,
                          nlohmann::json args) {
  std::optional<Reply> reply;
  for (const auto& row : rows) {
    if (row->name() != name) continue;
    shell::InvokeRequest request;
    request.command = name;
    request.args = std::move(args);
    row->run(context, request, shell::InvokeResolver([&](bool ok, nlohmann::json value) {
               reply = Reply{ok, std::move(value)};
             }));
    break;
  }
  if (!reply) ADD_FAILURE() << "no reply from " << name;
  return reply.value_or(Reply{});
}

// Runs a command line to its end; fails the test when it does not exit with 0.
inline std::string run_tool(std::vector<std::string> args) {
  platform::process::Command command;
  command.program = args.front();
  command.args.assign(args.begin() + 1, args.end());
  auto finished = platform::process::run_to_end(std::move(command));
  if (!finished) {
    ADD_FAILURE() << finished.error();
    return {};
  }
  if (finished->status.code != 0) ADD_FAILURE() << args.front() << ": " << finished->error_output;
  return finished->output;
}

// testsrc2 1280x720 at 30 fps for 10 s in H.264 with the frame number in a stripe along the top,
// and 48 kHz sine WAVs, made once for the whole test binary.
struct TestMedia {
  TempFolder folder{"lq-editor-media"};
  std::filesystem::path clip = folder.path() / "clip.mp4";
  std::filesystem::path tone = folder.path() / "tone.wav";
  std::filesystem::path text = folder.path() / "notes.txt";

  TestMedia() {
    run_tool({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
              "testsrc2=size=1280x720:rate=30:duration=10", "-vf",
              "drawbox=x=0:y=0:w=iw:h=48:color=black:t=fill,drawtext=text=%{frame_num}:x=8:y=6:"
              "fontsize=36:fontcolor=white",
              "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip.string()});
    run_tool({"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=48000:duration=2", tone.string()});
    write_file(text, "not a video\n");
  }
};

inline const TestMedia& test_media() {
  static const TestMedia media;
  return media;
}

// A fake FFmpeg (a shell script) in `folder`, found before the real one.
inline void write_fake_ffmpeg(const std::filesystem::path& folder, const std::string& script) {
  const auto path = write_file(folder / "ffmpeg", "#!/bin/sh\n" + script);
  ::chmod(path.c_str(), 0755);
}

// Runs `body` as user and group "nobody" in a child process and gives back what it wrote to its
// pipe; nothing (after a skip message) when no unprivileged run is possible here. The test's
// files must be reachable by that user.
inline std::optional<std::string> as_unprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    constexpr uid_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
      ::_exit(2);
    }
    const std::string out = body();
    const ssize_t wrote = ::write(fds[1], out.data(), out.size());
    ::_exit(wrote == static_cast<ssize_t>(out.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

}  // namespace lumaquill::testing
