// Every road by which a page reaches a file (the fs plugin's calls, the asset protocol, the media
// server, the project save and the screenshot save), called from several threads at once while
// a folder on the way trades places with a link to the key folder: each call settles within its
// limit, and none leaks or touches what lies behind the link.
#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "base/glib_ptr.h"
#include "commands/capture/capture_commands.h"
#include "editor/project_folder.h"
#include "platform/files/link_swap_fixture.h"
#include "shell/files/fs_access.h"
#include "shell/web/asset_protocol.h"
#include "shell/web/media_server.h"

namespace lumaquill::commands {
namespace {

namespace fs = std::filesystem;
using shell::DirEntry;

// A call that has not settled by then never will: a hang fails the run instead of holding it.
constexpr auto kCallLimit = std::chrono::seconds(60);

// Runs one call on a thread of its own and waits for it at most the call limit. A call that does
// not settle ends the test program with its name (its thread is stuck, and the files it uses
// must stay), so the run fails at once instead of hanging.
std::string settled(const std::string& what, std::function<std::string()> call) {
  auto done = std::make_shared<std::promise<std::string>>();
  std::future<std::string> result = done->get_future();
  std::thread([done, call = std::move(call)] {
    try {
      done->set_value(call());
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  }).detach();
  if (result.wait_for(kCallLimit) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not settle within %lld s\n", what.c_str(),
                 static_cast<long long>(kCallLimit.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  return result.get();
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

struct HttpReply {
  bool settled = true;
  int status = 0;
  std::string body;
};

// A GET as a page's fetch makes it, on a connection kept open: the answer is its head and
// Content-Length bytes, or whatever came before the server closed; unsettled when neither
// came within the call limit.
HttpReply http_get(unsigned port, const std::string& target) {
  HttpReply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{static_cast<time_t>(kCallLimit.count()), 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return reply;
  }
  const std::string text =
      "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string raw;
  std::size_t wanted = std::string::npos;  // the whole answer's length, once its head is in
  char buffer[65536];
  while (raw.size() < wanted) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) reply.settled = errno != EAGAIN && errno != EWOULDBLOCK;
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
    const std::size_t end = raw.find("\r\n\r\n");
    if (wanted == std::string::npos && end != std::string::npos) {
      const std::size_t field = raw.find("\r\nContent-Length: ");
      const std::size_t length =
          field < end ? std::stoul(raw.substr(field + 18, raw.find("\r\n", field + 2))) : 0;
      wanted = end + 4 + length;
    }
  }
  ::close(fd);
  if (const std::size_t end = raw.find("\r\n\r\n"); end != std::string::npos) {
    reply.status = std::atoi(raw.substr(raw.find(' ') + 1, 3).c_str());
    reply.body = raw.substr(end + 4);
  }
  return reply;
}

std::string encoded(const fs::path& path) {
  GCharPtr text(g_uri_escape_string(path.c_str(), nullptr, FALSE));
  return text.get();
}

using FileCallRaceTest = platform::testing_support::LinkSwapTest;

TEST_F(FileCallRaceTest, EveryFileCallSettlesAndLeadsNowhereOutOfScope) {
  const fs::path race = allowed_ / "race";
  const std::string key = (race / "id_rsa").string();
  // A clip of several of the media server's chunks, rewritten while it is served.
  const std::string clip_bytes(640 * 1024, 'c');
  const fs::path clip = race / "clip.mp4";
  std::ofstream(clip, std::ios::binary) << clip_bytes;
  std::ofstream(allowed_ / "source") << "plain";
  auto media = shell::MediaServer::start(scope_, "lumaquill://localhost");
  ASSERT_TRUE(media) << media.error();
  const std::string base = (*media)->grant("main", scope_);
  const unsigned port = static_cast<unsigned>(std::stoul(base.substr(17)));
  const std::string prefix = base.substr(base.find('/', 17));

  auto leaked = [](std::string_view content) {
    return content.find(kSecret) != std::string_view::npos;
  };
  // Each probe makes one call through the swapping folder and says what leaked, if anything;
  // `n` is unique to the call.
  struct Probe {
    const char* what;
    std::function<std::string(int n)> run;
  } probes[] = {
      {"plugin:fs|read_text_file",
       [&](int) {
         auto r = shell::fs_read_text(scope_, key);
         return std::holds_alternative<std::string>(r) && leaked(std::get<std::string>(r))
                    ? "returned the key"
                    : "";
       }},
      {"plugin:fs|read_file",
       [&](int) {
         auto r = shell::fs_read(scope_, key);
         const auto* b = std::get_if<std::vector<std::uint8_t>>(&r);
         return b && leaked(std::string(b->begin(), b->end())) ? "returned the key" : "";
       }},
      {"plugin:fs|copy_file",
       [&](int n) {
         const fs::path out = allowed_ / ("copy-out" + std::to_string(n));
         shell::fs_copy(scope_, key, out.string());
         shell::fs_copy(scope_, (allowed_ / "source").string(),
                        (race / ("c" + std::to_string(n))).string());
         return leaked(slurp(out)) ? "copied the key out" : "";
       }},
      {"plugin:fs|write_file",
       [&](int n) {
         shell::fs_write(scope_, (race / ("w" + std::to_string(n))).string(), bytes_of("x"), {});
         shell::fs_write(scope_, key, bytes_of("+"), {.append = true});
         // Rewritten whole, as a page saves over a file another road is reading.
         shell::fs_write(scope_, clip.string(), bytes_of(clip_bytes), {});
         return "";
       }},
      {"plugin:fs|mkdir",
       [&](int n) {
         shell::fs_mkdir(scope_, (race / ("m" + std::to_string(n))).string(), false);
         shell::fs_mkdir(scope_, (race / ("p" + std::to_string(n)) / "q").string(), true);
         return "";
       }},
      {"plugin:fs|exists",
       [&](int) {
         auto r = shell::fs_exists(scope_, (race / "known_hosts").string());
         return std::holds_alternative<bool>(r) && std::get<bool>(r) ? "saw a key file" : "";
       }},
      {"plugin:fs|read_dir",
       [&](int) {
         auto r = shell::fs_read_dir(scope_, race.string());
         if (const auto* list = std::get_if<std::vector<DirEntry>>(&r)) {
           for (const auto& e : *list) {
             if (e.name == "known_hosts") return "listed the key folder";
           }
         }
         return "";
       }},
      {"the asset protocol",
       [&](int) {
         for (const fs::path& file : {fs::path(key), clip}) {
           auto plan = shell::plan_asset_request("GET", "/" + encoded(file), std::nullopt, scope_,
                                                 "lumaquill://localhost", &scope_);
           if (plan.status != 200) continue;
           const auto bytes = shell::read_planned_bytes(plan);
           if (leaked(std::string(bytes.begin(), bytes.end()))) return "served the key";
         }
         return "";
       }},
      {"the media server",
       [&](int) {
         for (const fs::path& file : {fs::path(key), clip}) {
           const HttpReply reply = http_get(port, prefix + encoded(file));
           if (!reply.settled) return "an answer that never ended";
           if (leaked(reply.body)) return "served the key";
         }
         return "";
       }},
      {"save_project",
       [&](int n) {
         const fs::path dir = race / ("project" + std::to_string(n));
         (void)editor::save_project(dir.string(), {{"key.txt", key}}, "p.lqp", "{}");
         return leaked(slurp(dir / "key.txt")) ? "copied the key in" : "";
       }},
      {"save_image",
       [&](int) {
         (void)capture::save_image(bytes_of("picture"), race.string());
         return "";
       }},
  };
  start_swapping();
  // Several callers at once, as a page's calls and its media elements' requests overlap.
  constexpr int kCallers = 3;
  constexpr int kRounds = 150;
  std::vector<std::thread> callers;
  std::vector<std::string> leaks(kCallers);
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (int round = 0; round < kRounds && leaks[c].empty(); ++round) {
        for (const Probe& p : probes) {
          const std::string what = std::string(p.what) + " in round " + std::to_string(round);
          const int n = c * kRounds + round;
          if (std::string leak = settled(what, [&] { return p.run(n); }); !leak.empty()) {
            leaks[c] = what + ": " + leak;
            break;
          }
        }
      }
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_GT(stop_swapping(), 0);
  for (const auto& leak : leaks) EXPECT_EQ(leak, "");
  EXPECT_EQ(key_folder_names(), fixture_key_names());
  EXPECT_EQ(slurp(keys_ / "id_rsa"), kSecret);
}

}  // namespace
}  // namespace lumaquill::commands
