#pragma once

// A private Xvfb for one test process and the test client that draws windows of known pixels
// (tests/tools/x_test_client.py), so that capture tests run for real without touching the
// developer's display.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumaquill::testing {

// Starts a child with `argv`; its stdin and stdout become the returned pipe ends when asked.
inline pid_t spawn(const std::vector<std::string>& argv, int* to_child, int* from_child,
                   int extra_fd = -1) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (to_child != nullptr && pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  if (from_child != nullptr && pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid == 0) {
    if (to_child != nullptr) dup2(in[0], 0);
    if (from_child != nullptr) dup2(out[1], 1);
    if (extra_fd >= 0) fcntl(extra_fd, F_SETFD, 0);
    const int null = open("/dev/null", O_WRONLY);
    if (from_child == nullptr) dup2(null, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (to_child != nullptr) {
    close(in[0]);
    *to_child = in[1];
  }
  if (from_child != nullptr) {
    close(out[1]);
    *from_child = out[0];
  }
  return pid;
}

inline std::string read_line(int fd, int timeout_ms = 20000) {
  std::string line;
  char c;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) throw std::runtime_error("timed out reading a line");
    if (read(fd, &c, 1) != 1) throw std::runtime_error("child closed its output");
    if (c == '\n') return line;
    line.push_back(c);
  }
}

// Xvfb on a display number it picks itself (-displayfd), with Composite; DISPLAY points at it
// for the life of the object.
class PrivateXServer {
 public:
  explicit PrivateXServer(const std::string& size = "1280x800x24") {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size, "+extension",
                  "Composite", "-nolisten", "tcp", "-noreset"},
                 nullptr, nullptr, fds[1]);
    close(fds[1]);
    const std::string number = read_line(fds[0]);
    close(fds[0]);
    display_ = ":" + number;
    if (const char* old = std::getenv("DISPLAY")) saved_ = old;
    setenv("DISPLAY", display_.c_str(), 1);
  }
  ~PrivateXServer() {
    if (saved_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", saved_.c_str(), 1);
    }
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string saved_;
};

// The python test client on the current DISPLAY.
class TestWindows {
 public:
  TestWindows() {
    const std::string script = std::string(LQ_TEST_FIXTURES) + "/../tools/x_test_client.py";
    pid_ = spawn({"python3", script}, &to_, &from_);
  }
  ~TestWindows() {
    close(to_);
    waitpid(pid_, nullptr, 0);
    close(from_);
  }
  TestWindows(const TestWindows&) = delete;
  TestWindows& operator=(const TestWindows&) = delete;

  nlohmann::json request(const nlohmann::json& req) {
    const std::string line = req.dump() + "\n";
    if (write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw std::runtime_error("cannot talk to the test client");
    }
    auto answer = nlohmann::json::parse(read_line(from_));
    if (answer.contains("error")) throw std::runtime_error(answer["error"].get<std::string>());
    return answer;
  }

  // Creates a window and returns its X id.
  std::uint32_t create(nlohmann::json window) {
    window["cmd"] = "create";
    return request(window)["id"].get<std::uint32_t>();
  }
  void act(const std::string& cmd, const std::string& name) {
    request({{"cmd", cmd}, {"name", name}});
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
};

}  // namespace lumaquill::testing
