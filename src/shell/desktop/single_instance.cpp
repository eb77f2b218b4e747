/*
 * Lets a second start of the application pass its arguments and folder to the first over a Unix
 * socket. claim runs under a file lock: it tries to hand over, and if nobody answers it removes
 * the old socket and listens itself. serve then attaches that listening socket to the main loop,
 * where each connection's user is checked, its JSON line read, "ok" returned and the stored
 * handler called. Both ends check the other's user id, and the descriptor passes from Impl to GLib
 * once serving starts.
 */
#include "shell/desktop/single_instance.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/bounded_json.h"
#include "base/glib_ptr.h"
#include "shell/core/app.h"
#include "shell/core/line_reader.h"

namespace lumaquill::shell {
namespace {

// A folder that exists, belongs to us and admits nobody else; false otherwise.
bool private_dir(const std::string& path) {
  // An existing entry is fine at this point, as the checks below decide on it. lstat does not
  // follow links, so a symbolic link fails S_ISDIR even if it leads to a good folder. Mode 0755
  // has group and other bits (055) and is narrowed to 0700.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

bool fill_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // Refuses a path that would leave no room for the closing zero, which comes from the memset
  // above.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  return true;
}

// The kernel supplies these credentials, so the other side can't state a user id of its choice.
bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Sends the hand-over and waits briefly for the running instance to take it.
bool hand_over(const std::string& socket_path, const std::vector<std::string>& args) {
  sockaddr_un addr{};
  if (!fill_address(socket_path, addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool done = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && peer_is_us(fd)) {
    // claim holds the lock during this call, so without a limit a hung instance would block this
    // start and those queued behind it.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    char cwd[4096];
    const std::string line =
        nlohmann::json{{"args", args}, {"cwd", getcwd(cwd, sizeof cwd) ? cwd : ""}}.dump() + "\n";
    if (write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
      // Anything but a full "ok", including a timeout or a closed connection, counts as not handed
      // over, and claim goes on to become the first instance.
      char ack[3] = {};
      done = read(fd, ack, 2) == 2 && std::string_view(ack, 2) == "ok";
    }
  }
  close(fd);
  return done;
}

}  // namespace

struct SingleInstance::Impl {
  std::string socket_path;
  // Owned here until serve wraps it in a GSocket, which then closes it.
  int listen_fd = -1;
  GObjectPtr<GSocketService> service;
  App* app = nullptr;
  OnSecond on_second;
};

std::string single_instance_dir(const std::string& identifier) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    return std::string(runtime) + "/" + identifier;
  }
  return "/tmp/" + identifier + "-" + std::to_string(getuid());
}

SingleInstance::SingleInstance(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Closing the descriptor directly is right only if serve never took it over; after that it belongs
// to the GSocket held by the service, and closing it here too would close it twice.
SingleInstance::~SingleInstance() {
  if (impl_->service) {
    g_socket_service_stop(impl_->service.get());
  } else if (impl_->listen_fd >= 0) {
    close(impl_->listen_fd);
  }
  unlink(impl_->socket_path.c_str());
}

SingleInstance::Claim SingleInstance::claim(const std::string& identifier,
                                            const std::vector<std::string>& args) {
  Claim claim;
  const std::string dir = single_instance_dir(identifier);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    // The parent of the private folder is /tmp itself; the folder is checked below.
  } else if (!private_dir(std::filesystem::path(dir).parent_path().string())) {
    claim.error = "the runtime folder is not usable";
    return claim;
  }
  if (!private_dir(dir)) {
    claim.error = "cannot make the private folder " + dir;
    return claim;
  }
  const std::string socket_path = dir + "/instance.sock";
  // Two processes starting at once take turns here, so exactly one becomes the first.
  const int lock = open((dir + "/instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Blocks until the other starter is done. Closing the descriptor releases the lock, so each way
  // out below closes it.
  if (lock < 0 || flock(lock, LOCK_EX) != 0) {
    claim.error = "cannot lock " + dir;
    if (lock >= 0) close(lock);
    return claim;
  }
  if (hand_over(socket_path, args)) {
    close(lock);
    claim.role = Role::HandedOver;
    return claim;
  }
  // bind fails if the path already exists, even with no process behind it. Removing it is done
  // under the lock, after the hand-over has failed.
  unlink(socket_path.c_str());  // left by a process that ended without cleaning up
  sockaddr_un addr{};
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !fill_address(socket_path, addr) ||
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    claim.error = std::string("cannot listen on ") + socket_path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    close(lock);
    return claim;
  }
  chmod(socket_path.c_str(), 0600);
  // Released only once the socket listens, so the next process in line finds something to connect
  // to. Connections made before serve wait in the listen queue.
  close(lock);
  auto impl = std::make_unique<Impl>();
  impl->socket_path = socket_path;
  impl->listen_fd = fd;
  // The constructor is private, so std::make_unique can't be used.
  claim.listener.reset(new SingleInstance(std::move(impl)));
  return claim;
}

namespace {

// Another start's command line and folder: one line of JSON.
constexpr std::size_t kMaxHandOverLine = 1 << 20;

void take_hand_over(SingleInstance::Impl* owner, GSocketConnection* connection,
                    std::string_view line) {
  auto read = parse_bounded_json(line, {.max_bytes = kMaxHandOverLine, .max_values = 100'000});
  // A line that fails to parse or breaks the limits becomes null, which leaves the arguments and
  // folder empty. Array entries that aren't strings are dropped.
  nlohmann::json msg = read ? *std::move(read) : nlohmann::json();
  std::vector<std::string> args;
  std::string cwd;
  if (msg.is_object()) {
    if (msg.contains("args") && msg["args"].is_array()) {
      for (const auto& a : msg["args"]) {
        if (a.is_string()) args.push_back(a.get<std::string>());
      }
    }
    cwd = msg.value("cwd", "");
  }
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  // The answer goes out before the handler runs, so the other process doesn't spend its
  // five-second wait on the handler's work.
  g_output_stream_write_all(out, "ok", 2, nullptr, nullptr, nullptr);
  if (owner->on_second) owner->on_second(*owner->app, std::move(args), std::move(cwd));
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  auto* impl = static_cast<SingleInstance::Impl*>(data);
  GSocket* socket = g_socket_connection_get_socket(connection);
  if (!peer_is_us(g_socket_get_fd(socket))) return TRUE;  // another user: drop it
  // Held until the line is read and answered.
  auto held = std::make_shared<GObjectPtr<GSocketConnection>>(
      G_SOCKET_CONNECTION(g_object_ref(connection)));
  read_lines(
      g_io_stream_get_input_stream(G_IO_STREAM(connection)), kMaxHandOverLine,
      [impl, held](std::string_view line) {
        take_hand_over(impl, held->get(), line);
        return false;
      },
      [](std::optional<std::string>) {});
  return TRUE;
}

}  // namespace

// `app` is kept as a plain pointer and must outlive this object. Both fields are set before the
// service starts, since on_incoming reads them through the Impl passed as signal data.
void SingleInstance::serve(App& app, OnSecond on_second) {
  impl_->app = &app;
  impl_->on_second = std::move(on_second);
  // On success the GSocket owns the descriptor; on failure it stays ours and the destructor closes
  // it.
  const GObjectPtr<GSocket> socket(g_socket_new_from_fd(impl_->listen_fd, nullptr));
  if (!socket) return;
  impl_->service.reset(g_socket_service_new());
  g_socket_listener_add_socket(G_SOCKET_LISTENER(impl_->service.get()), socket.get(), nullptr,
                               nullptr);
  g_signal_connect(impl_->service.get(), "incoming", G_CALLBACK(on_incoming), impl_.get());
  g_socket_service_start(impl_->service.get());
}

}  // namespace lumaquill::shell
