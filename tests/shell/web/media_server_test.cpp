/*
 * Runs a real media server on the loopback address and checks file bodies, ranges, refusals, the
 * token of each window and the connection limits. A fixture writes its files, starts the server,
 * takes a grant and splits the returned base URL into a port and a "/TOKEN/" prefix, to which an
 * escaped file path is appended. Most tests then send one GET and compare the parsed reply. The
 * limit tests instead hold connections open unread and count this process's descriptors, which
 * include both ends of each connection.
 */
#include "shell/web/media_server.h"

#include <arpa/inet.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "base/glib_ptr.h"
#include "temp_folder.h"

namespace lumaquill::shell {
namespace {

namespace fs = std::filesystem;

// A status of 0 means that no complete header block arrived.
struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One HTTP/1.1 request over a plain socket, read to the end of the connection.
Reply request(unsigned port, const std::string& target, const std::string& extra_headers = {},
              const std::string& host = {}) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A server that never answers ends the read after ten seconds without data instead of hanging
  // the test.
  timeval limit{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  // "Connection: close" lets the end of the connection mark the end of the body. Each extra header
  // must bring its own line end, because the blank line that closes the header block follows
  // directly.
  const std::string text = "GET " + target + " HTTP/1.1\r\nHost: " +
                           (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) +
                           "\r\nConnection: close\r\n" + extra_headers + "\r\n";
  EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
  std::string raw;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative value an error or the time limit; either way, what
    // has been read so far is parsed.
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  Reply reply;
  const std::size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return reply;
  reply.body = raw.substr(end + 4);
  std::string head = raw.substr(0, end);
  // In "HTTP/1.1 206 Partial Content" the first space is at 8, so the three characters from 9 give
  // 206.
  reply.status = std::atoi(head.substr(head.find(' ') + 1, 3).c_str());
  // Starting at the first line end skips the status line.
  std::size_t line = head.find("\r\n");
  while (line != std::string::npos) {
    const std::size_t next = head.find("\r\n", line + 2);
    // For the last header `next` is npos; the length is then huge and substr cuts it to what is
    // left.
    const std::string field = head.substr(line + 2, next - line - 2);
    const std::size_t colon = field.find(':');
    if (colon != std::string::npos) {
      reply.headers[lower(field.substr(0, colon))] =
          field.substr(field.find_first_not_of(' ', colon + 1));
    }
    line = next;
  }
  return reply;
}

std::string encoded(const fs::path& path) {
  // With no characters allowed as exceptions, slashes are escaped too, so a whole path becomes one
  // URL segment: "/tmp/a b" turns into "%2Ftmp%2Fa%20b".
  lumaquill::GCharPtr text(g_uri_escape_string(path.c_str(), nullptr, FALSE));
  return text.get();
}

// The server is declared after the folder, so it is destroyed first and its files are removed only
// afterwards.
class MediaServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "private");
    // Several of the server's chunks, and not a whole number of them.
    content_.resize(3 * 256 * 1024 + 17);
    // The i / 251 term keeps the chunks from being alike: byte 0 is 0, but byte 262144 is 20,
    // since 262144 / 251 = 1044 and 1044 mod 256 = 20. A chunk sent twice or out of order would
    // show.
    for (std::size_t i = 0; i < content_.size(); ++i)
      content_[i] = static_cast<char>(i * 7 + i / 251);
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // server starts. The space and the percent sign in the name need escaping.
    std::ofstream(dir_ / "clip 100%.mp4", std::ios::binary) << content_;
    std::ofstream(dir_ / "private" / "key") << "k";
    auto started = MediaServer::start(
        platform::PathScope({"**"}, {(dir_ / "private").string() + "/**"}), kOrigin);
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
    // This grant denies nothing, so a refusal of the private file must come from the scope given
    // to the server itself.
    prefix_ = prefix_of(server_->grant("main", platform::PathScope({"**"}, {})));
  }

  // "/TOKEN/" of a base URL, after the port is read from it.
  std::string prefix_of(const std::string& base) {
    EXPECT_TRUE(base.starts_with("http://127.0.0.1:")) << base;
    port_ = static_cast<unsigned>(std::stoul(base.substr(17)));
    return base.substr(base.find('/', 17));
  }

  static constexpr const char* kOrigin = "lumaquill://localhost";
  lumaquill::testing::TempFolder folder_{"lq-media"};
  const fs::path dir_ = folder_.path();
  std::string content_;
  std::unique_ptr<MediaServer> server_;
  unsigned port_ = 0;
  std::string prefix_;  // "/TOKEN/"
};

TEST_F(MediaServerTest, ServesTheWholeFileAndRangesByteForByte) {
  const std::string target = prefix_ + encoded(dir_ / "clip 100%.mp4");
  Reply whole = request(port_, target, std::string("Origin: ") + kOrigin + "\r\n");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.headers["content-type"], "video/mp4");
  EXPECT_EQ(whole.headers["accept-ranges"], "bytes");
  EXPECT_EQ(whole.headers["access-control-allow-origin"], kOrigin);
  EXPECT_EQ(whole.headers["content-length"], std::to_string(content_.size()));
  // Compared inside EXPECT_TRUE so that a failure prints two sizes and not the whole content.
  EXPECT_TRUE(whole.body == content_) << whole.body.size() << " bytes of " << content_.size();

  // The content is 786449 bytes. Range ends are inclusive, so 262140-262150 is 11 bytes around the
  // chunk edge at 262144. The last 17 bytes start at 786432, exactly where the third full chunk
  // ends.
  struct Case {
    const char* range;
    std::size_t first, length;
  } cases[] = {
      {"bytes=1000-", 1000, content_.size() - 1000},
      {"bytes=262140-262150", 262140, 11},  // across a chunk's edge
      {"bytes=-17", content_.size() - 17, 17},
  };
  for (const Case& c : cases) {
    Reply part = request(port_, target, std::string("Range: ") + c.range + "\r\n");
    EXPECT_EQ(part.status, 206) << c.range;
    EXPECT_EQ(part.headers["content-range"], "bytes " + std::to_string(c.first) + "-" +
                                                 std::to_string(c.first + c.length - 1) + "/" +
                                                 std::to_string(content_.size()))
        << c.range;
    EXPECT_TRUE(part.body == content_.substr(c.first, c.length)) << c.range;
  }
}

// A name that itself looks percent-encoded is its own file, not the one it would decode to.
TEST_F(MediaServerTest, NamesWithPercentAndHexDigitsAreDecodedOnce) {
  for (const char* name : {"50%41off.txt", "a%2520b.txt", "Q3 results 100%25.mp4", "%2F.wav"}) {
    // Each file holds its own name, so the body tells which file was served.
    std::ofstream(dir_ / name) << name;
    const Reply reply = request(port_, prefix_ + encoded(dir_ / name));
    EXPECT_EQ(reply.status, 200) << name;
    EXPECT_EQ(reply.body, name);
  }
  // What such a name would decode to again is not served for it.
  std::ofstream(dir_ / "50Aoff.txt") << "other";
  // "50%41off.txt" is sent as "50%2541off.txt". One decoding restores the name; a second would
  // reach the decoy and return "other".
  EXPECT_EQ(request(port_, prefix_ + encoded(dir_ / "50%41off.txt")).body, "50%41off.txt");
}

TEST_F(MediaServerTest, RefusesWhatTheAssetProtocolRefusesAndStrangers) {
  const std::string clip = encoded(dir_ / "clip 100%.mp4");
  // An empty host makes the request send the server's real address and port. The "no token" target
  // has only one slash, as those of the path are escaped, so it cannot be split into token and
  // path.
  struct Case {
    const char* what;
    std::string target, headers, host;
    int status;
  } cases[] = {
      {"no token", "/" + clip, "", "", 404},
      {"another token", "/0123456789abcdef0123456789abcdef/" + clip, "", "", 404},
      {"a protected file", prefix_ + encoded(dir_ / "private" / "key"), "", "", 403},
      {"a missing file", prefix_ + encoded(dir_ / "missing.mp4"), "", "", 404},
      {"a folder", prefix_ + encoded(dir_), "", "", 404},
      {"another host (DNS rebinding)", prefix_ + clip, "", "media.example:80", 421},
      {"another page's origin", prefix_ + clip, "Origin: http://evil.example\r\n", "", 403},
      {"past the end", prefix_ + clip, "Range: bytes=99999999-\r\n", "", 416},
  };
  for (const Case& c : cases) {
    const Reply reply = request(port_, c.target, c.headers, c.host);
    EXPECT_EQ(reply.status, c.status) << c.what;
    // The protected file holds just "k", so this body would mean that it had leaked.
    EXPECT_NE(reply.body, "k") << c.what << ": the protected file's bytes";
  }
}

// Each window's token serves what that window may read and nothing once it is revoked; a
// window given none, or a token of no window, reads nothing.
TEST_F(MediaServerTest, EachWindowReadsOnlyWhatItsGrantAdmits) {
  fs::create_directories(dir_ / "shared");
  std::ofstream(dir_ / "shared" / "song.wav") << "la la la";
  const std::string clip = encoded(dir_ / "clip 100%.mp4");
  const std::string song = encoded(dir_ / "shared" / "song.wav");
  const std::string narrow = prefix_of(
      server_->grant("bar", platform::PathScope({(dir_ / "shared").string() + "/**"}, {})));
  // A default-made scope admits no path, yet the window still gets a token, so its requests end in
  // 403 and not 404.
  const std::string none = prefix_of(server_->grant("overlay", platform::PathScope()));
  // The missing file outside bar's grant gives 403, where main would get 404, so the answer does
  // not tell bar whether the file exists.
  struct Case {
    const char* what;
    std::string target;
    int status;
  } cases[] = {
      {"main, the clip", prefix_ + clip, 200},
      {"main, the song", prefix_ + song, 200},
      {"bar, the song", narrow + song, 200},
      {"bar, the clip beyond its grant", narrow + clip, 403},
      {"bar, a missing file beyond its grant", narrow + encoded(dir_ / "missing.mp4"), 403},
      {"overlay, the clip", none + clip, 403},
      {"overlay, the song", none + song, 403},
  };
  for (const Case& c : cases) {
    const Reply reply = request(port_, c.target);
    EXPECT_EQ(reply.status, c.status) << c.what;
    if (c.status != 200) {
      EXPECT_EQ(reply.body.find("la la la"), std::string::npos) << c.what;
    }
  }
  // A window given a new token loses its old one; a revoked one serves nothing.
  const std::string again = prefix_of(server_->grant("bar", platform::PathScope({"**"}, {})));
  // The old token is now unknown, hence 404; a known token without permission would give 403.
  EXPECT_EQ(request(port_, narrow + song).status, 404);
  EXPECT_EQ(request(port_, again + clip).status, 200);
  server_->revoke("bar");
  EXPECT_EQ(request(port_, again + clip).status, 404);
  // Revoking one window leaves the tokens of the others working.
  EXPECT_EQ(request(port_, prefix_ + clip).status, 200);
}

TEST(MediaServerPathTest, TheTokenComesFirst) {
  // The token ends at the second slash; the rest keeps its leading slash and stays escaped.
  const auto split = split_media_path("/tok/%2Fa%2Fb.mp4");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->token, "tok");
  EXPECT_EQ(split->asset_path, "/%2Fa%2Fb.mp4");
  // Refused in turn: nothing after the token, an empty token, and no leading slash.
  EXPECT_FALSE(split_media_path("/tok"));
  EXPECT_FALSE(split_media_path("//%2Fa"));
  EXPECT_FALSE(split_media_path("tok/%2Fa"));
  EXPECT_TRUE(media_host_allowed("127.0.0.1:8080", 8080));
  // The name is refused even though it usually leads to the same machine; address and port must
  // both match exactly.
  EXPECT_FALSE(media_host_allowed("localhost:8080", 8080));
  EXPECT_FALSE(media_host_allowed("127.0.0.1:8081", 8080));
  EXPECT_FALSE(media_host_allowed("127.0.0.1", 8080));
}

TEST_F(MediaServerTest, TheOriginIsThePortItListensOn) {
  EXPECT_EQ(server_->origin(), "http://127.0.0.1:" + std::to_string(port_));
  // The origin carries no trailing slash, so one is added before comparing.
  EXPECT_TRUE(server_->grant("w", platform::PathScope()).starts_with(server_->origin() + "/"));
}

// This process's open descriptors: the server's sockets and files are among them.
std::size_t open_descriptors() {
  // The iterator's own descriptor is counted too, but equally in each call, so differences between
  // counts hold.
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A connection that has sent a request and reads nothing of the answer.
int send_request(unsigned port, const std::string& target) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // A small window, so that an answer nobody reads stalls the server soon.
  const int small = 4096;
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // An empty target sends nothing, which leaves an idle connection.
  if (!target.empty()) {
    const std::string text =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  }
  return fd;
}

// Whether the server has written something to, or closed, the connection.
bool answered(int fd) {
  pollfd p{fd, POLLIN, 0};
  // poll reports a hang-up or an error even when only POLLIN is asked for, so a closed connection
  // counts as answered. A minute without either gives false.
  return ::poll(&p, 1, 60000) == 1;
}

// Waits for a state the server reaches on its own thread; false after a minute.
bool eventually(const std::function<bool()>& reached) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!reached()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The file is far larger than the socket buffers, so an answer nobody reads cannot finish. The low
// bound and the one-second stall limit let the tests reach both limits quickly.
class MediaServerLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::ofstream(dir_ / "big.mp4");  // sparse: a gigabyte that takes no room
    }
    fs::resize_file(dir_ / "big.mp4", std::uintmax_t{1} << 30);
    auto started = MediaServer::start(platform::PathScope({"**"}, {}), "lumaquill://localhost",
                                      {.connections = kBound, .stall = std::chrono::seconds(1)});
    ASSERT_TRUE(started) << started.error();
    server_ = std::move(*started);
    const std::string base = server_->grant("main", platform::PathScope({"**"}, {}));
    port_ = static_cast<unsigned>(std::stoul(base.substr(17)));
    target_ = base.substr(base.find('/', 17)) + encoded(dir_ / "big.mp4");
  }

  static constexpr std::size_t kBound = 8;
  lumaquill::testing::TempFolder folder_{"lq-media-limits"};
  const fs::path dir_ = folder_.path();
  std::unique_ptr<MediaServer> server_;
  unsigned port_ = 0;
  std::string target_;
};

TEST_F(MediaServerLimitsTest, ConnectionsBeyondTheBoundAreRefusedWithoutGrowth) {
  const std::size_t baseline = open_descriptors();
  std::vector<int> held;
  for (std::size_t i = 0; i < kBound; ++i) {
    held.push_back(send_request(port_, target_));
    // Waiting for each answer makes sure the server has taken this connection before the next one
    // and before the full count.
    ASSERT_TRUE(answered(held.back())) << "connection " << i;
  }
  const std::size_t full = open_descriptors();
  // Each one more is closed unanswered, and nothing stays for it.
  for (int i = 0; i < 100; ++i) {
    const int fd = send_request(port_, target_);
    ASSERT_TRUE(answered(fd)) << "refused connection " << i;
    char byte = 0;
    // Zero is a close and a negative result an error such as a reset; one byte read would mean
    // that the server had answered beyond its bound.
    EXPECT_LE(::recv(fd, &byte, 1, MSG_DONTWAIT), 0) << "refused connection " << i;
    ::close(fd);
  }
  EXPECT_LE(open_descriptors(), full);
  // Once they close, what they held goes and the server takes connections again.
  for (int fd : held) ::close(fd);
  // The server lets go on its own thread, so the count falls some time after the clients close.
  EXPECT_TRUE(eventually([&] { return open_descriptors() <= baseline; }))
      << open_descriptors() << " descriptors open, " << baseline << " before";
  // Only four bytes are asked for, so this request completes although the file is huge.
  EXPECT_EQ(request(port_, target_, "Range: bytes=0-3\r\n").status, 206);
}

TEST_F(MediaServerLimitsTest, IdleAndStalledConnectionsAreClosed) {
  const std::size_t baseline = open_descriptors();
  const int idle = send_request(port_, "");
  const int stalled = send_request(port_, target_);
  // The answer must have begun before the wait, so that the connection stalls midway through
  // sending.
  ASSERT_TRUE(answered(stalled));
  // The idle one hears the server close it; the stalled one's file and socket are let go.
  ASSERT_TRUE(answered(idle));
  char byte = 0;
  EXPECT_LE(::recv(idle, &byte, 1, MSG_DONTWAIT), 0);
  // The two extra descriptors are the test's own ends, which are still open here.
  EXPECT_TRUE(eventually([&] { return open_descriptors() <= baseline + 2; }))
      << open_descriptors() << " descriptors open, " << baseline << " before and 2 of the test";
  ::close(idle);
  ::close(stalled);
}

}  // namespace
}  // namespace lumaquill::shell
