/*
 * Serves local files over HTTP on the loopback address, from a thread with its own main context. A
 * window is granted a token that forms the first part of its URLs; a request must name the right
 * host, come from the allowed origin if it states one, and carry a live token before a file is
 * planned. The plan's descriptor is then streamed chunk by chunk, each finished write triggering
 * the next read. Grants are shared between threads under a mutex, while the connection count stays
 * on the serving thread. The destructor stops the loop and joins the thread before the state goes
 * away.
 */
#include "shell/web/media_server.h"

#include <libsoup/soup.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "base/glib_ptr.h"
#include "shell/core/logging.h"
#include "shell/web/asset_protocol.h"

namespace lumaquill::shell {
namespace {

auto log() { return logger("lumaquill::shell::media"); }

// One chunk in flight per response: the next is read only once the last one was written.
constexpr std::size_t kChunkBytes = 256 * 1024;

using GMainContextPtr = GPtr<GMainContext, g_main_context_unref>;

// Two random UUIDs without their dashes, 32 hex digits each, make a token of 64 characters that
// needs no escaping in a URL.
std::string random_token() {
  GCharPtr a(g_uuid_string_random());
  GCharPtr b(g_uuid_string_random());
  std::string token;
  for (const char* p : {a.get(), b.get()}) {
    for (const char* c = p; *c != '\0'; ++c) {
      if (*c != '-') token += *c;
    }
  }
  return token;
}

// Looks at all the characters instead of stopping at the first difference, so the time taken does
// not tell how much of a token matched. Only a difference in length returns early.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

// The rest of a response's body, read from the judged descriptor one chunk at a time.
struct BodyStream {
  // Owned by the stream, so the file stays open until the response ends, even if its name is
  // removed meanwhile.
  UniqueFd fd;
  std::uint64_t offset = 0;
  std::uint64_t remaining = 0;
};

// Appends the next chunk to the response, or completes it when nothing is left (or the file
// has shrunk since it was judged: the client then sees a short body, never other bytes).
void append_next_chunk(SoupServerMessage* msg, BodyStream& stream) {
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (stream.remaining == 0) {
    soup_message_body_complete(body);
    return;
  }
  // With 600 KiB left, the successive reads ask for 262144, 262144 and 90112 bytes.
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(stream.remaining, kChunkBytes));
  GPtr<guchar, g_free> buffer(static_cast<guchar*>(g_malloc(want)));
  ssize_t got = -1;
  do {
    // pread takes the offset explicitly and leaves the descriptor's own position alone; a read
    // interrupted by a signal is tried again.
    got = ::pread(stream.fd.get(), buffer.get(), want, static_cast<off_t>(stream.offset));
  } while (got < 0 && errno == EINTR);
  // Zero is the end of the file and a negative value a read error. The status and length are
  // already decided by now, so the body can only be cut short.
  if (got <= 0) {
    log()->warn("media server: the file ended {} bytes early", stream.remaining);
    stream.remaining = 0;
    soup_message_body_complete(body);
    return;
  }
  stream.offset += static_cast<std::uint64_t>(got);
  stream.remaining -= static_cast<std::uint64_t>(got);
  // The body takes over the buffer and frees it later. A short read appends just what was got, and
  // the next chunk continues from there.
  soup_message_body_append_take(body, buffer.release(), static_cast<gsize>(got));
}

void on_wrote_chunk(SoupServerMessage* msg, gpointer data) {
  append_next_chunk(msg, *static_cast<BodyStream*>(data));
}

void refuse(SoupServerMessage* msg, int status, std::string_view text) {
  soup_server_message_set_status(msg, static_cast<guint>(status), nullptr);
  soup_server_message_set_response(msg, "text/plain; charset=utf-8", SOUP_MEMORY_COPY, text.data(),
                                   text.size());
}

}  // namespace

// What one window's token admits.
struct Grant {
  std::string token;
  // Shared, so a request that has looked it up can go on using it after the grant is replaced or
  // revoked.
  std::shared_ptr<const platform::PathScope> reads;
};

// The scope, origin, limits, port and address are set before the thread starts and not changed
// afterwards, so they are read without a lock. The server, the listener and the connection
// callbacks hold plain pointers to this object, so it must stay at one address and outlive the
// thread.
struct MediaServer::Impl {
  platform::PathScope scope;
  std::string origin;
  Limits limits;
  unsigned port = 0;
  std::string address;  // "http://127.0.0.1:PORT"
  GMainContextPtr context{g_main_context_new()};
  // Built from the context, so it has to be declared after it.
  GMainLoopPtr loop{g_main_loop_new(context.get(), FALSE)};
  GObjectPtr<SoupServer> server;
  GObjectPtr<GSocketService> listener;
  std::size_t connections = 0;  // on the serving thread only
  std::thread thread;

  mutable std::mutex grants_mutex;
  // The transparent comparison lets revoke look up a string_view without building a string.
  std::map<std::string, Grant, std::less<>> grants;  // by window

  Impl(platform::PathScope s, std::string o, Limits l)
      : scope(std::move(s)), origin(std::move(o)), limits(l) {}

  std::shared_ptr<const platform::PathScope> reads_of(std::string_view token) const;
  void serve(SoupServerMessage* msg, const char* path) const;
  void accept(GSocketConnection* connection);
  void connection_ended();
};

// The map is keyed by window, so a token is found by going through the grants. The result is a
// shared pointer copied under the lock; null means that no window holds the token.
std::shared_ptr<const platform::PathScope> MediaServer::Impl::reads_of(
    std::string_view token) const {
  std::lock_guard lock(grants_mutex);
  for (const auto& [window, grant] : grants) {
    if (same_text(grant.token, token)) return grant.reads;
  }
  return nullptr;
}

// A connection beyond the bound is closed before anything is read from it or kept for it.
void MediaServer::Impl::accept(GSocketConnection* connection) {
  // With a limit of 2, a third connection is turned away while two are open.
  if (connections >= limits.connections) {
    log()->warn("media server: {} connections are open; one more is refused", connections);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return;
  }
  // Every wait of this connection, for a request or for room to write, ends after this long.
  g_socket_set_timeout(g_socket_connection_get_socket(connection),
                       static_cast<guint>(std::max<std::int64_t>(limits.stall.count(), 1)));
  const GObjectPtr<GSocketAddress> local(
      g_socket_connection_get_local_address(connection, nullptr));
  const GObjectPtr<GSocketAddress> remote(
      g_socket_connection_get_remote_address(connection, nullptr));
  GErrorPtr failure;
  if (!soup_server_accept_iostream(server.get(), G_IO_STREAM(connection), local.get(), remote.get(),
                                   out(failure))) {
    log()->warn("media server: a connection was not taken: {}",
                failure ? failure->message : "unknown error");
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    return;
  }
  // Counted only once the server has taken the connection, and paired with the weak reference
  // below, which fires when the connection object goes away. Counting earlier would leave a failed
  // hand-over in the total for good.
  ++connections;
  g_object_weak_ref(
      G_OBJECT(connection),
      [](gpointer data, GObject*) { static_cast<Impl*>(data)->connection_ended(); }, this);
}

void MediaServer::Impl::connection_ended() {
  // The chunks of ended responses sit in the allocator's heap; with nothing open they go back.
  if (--connections == 0) malloc_trim(0);
}

void MediaServer::Impl::serve(SoupServerMessage* msg, const char* path) const {
  SoupMessageHeaders* request = soup_server_message_get_request_headers(msg);
  const char* host = soup_message_headers_get_one(request, "Host");
  // A missing Host header is refused just like a wrong one.
  if (host == nullptr || !media_host_allowed(host, port)) {
    refuse(msg, 421, "misdirected request");
    return;
  }
  const char* from = soup_message_headers_get_one(request, "Origin");
  // A request without an Origin header passes, since browsers leave it out of many plain loads;
  // one that is present must match exactly.
  if (from != nullptr && std::string_view(from) != origin) {
    refuse(msg, 403, "forbidden origin");
    return;
  }
  // The server has decoded the path once already: a name holding "%41" is that name.
  const auto target = split_media_path(path != nullptr ? path : "");
  const auto reads = target ? reads_of(target->token) : nullptr;
  // A malformed path and an unknown token get the same answer, so the reply does not tell them
  // apart.
  if (!reads) {
    refuse(msg, 404, "not found");
    return;
  }
  const char* range = soup_message_headers_get_one(request, "Range");
  // The file must lie in both the server's scope and the window's own reads. The local reads
  // pointer keeps the latter alive while the plan is made.
  AssetPlan plan = plan_file_request(
      soup_server_message_get_method(msg), asset_path_from_decoded(std::string(target->asset_path)),
      range != nullptr ? std::optional<std::string_view>(range) : std::nullopt, scope, origin,
      reads.get());

  SoupMessageHeaders* response = soup_server_message_get_response_headers(msg);
  soup_server_message_set_status(msg, static_cast<guint>(plan.status), nullptr);
  for (const auto& [name, value] : plan.headers) {
    if (name == "Content-Length") continue;  // set below, for the body's encoding
    soup_message_headers_append(response, name.c_str(), value.c_str());
  }
  if (!plan.error.empty()) {
    log()->warn("media server: {}", plan.error);
    soup_message_body_append(soup_server_message_get_response_body(msg), SOUP_MEMORY_COPY,
                             plan.error.data(), plan.error.size());
    soup_message_headers_set_content_length(response, static_cast<goffset>(plan.error.size()));
    return;
  }
  // Set before deciding on a body, so an answer that sends none still states the length.
  soup_message_headers_set_content_length(response, static_cast<goffset>(plan.length));
  SoupMessageBody* body = soup_server_message_get_response_body(msg);
  if (!plan.send_body || plan.length == 0) {
    soup_message_body_complete(body);
    return;
  }
  // Without this the message would keep each chunk it has sent, and a large file would end up
  // whole in memory.
  soup_message_body_set_accumulate(body, FALSE);
  // The signal connection owns the stream and deletes it when the handler is disconnected or the
  // message is destroyed, which also covers a client that leaves midway.
  auto* stream = new BodyStream{std::move(plan.fd), plan.offset, plan.length};
  g_signal_connect_data(
      msg, "wrote-chunk", G_CALLBACK(on_wrote_chunk), stream,
      [](gpointer data, GClosure*) { delete static_cast<BodyStream*>(data); },
      static_cast<GConnectFlags>(0));
  // The first chunk has to be appended by hand, because "wrote-chunk" comes only after something
  // was written.
  append_next_chunk(msg, *stream);
}

Result<std::unique_ptr<MediaServer>> MediaServer::start(platform::PathScope scope,
                                                        std::string allowed_origin) {
  return start(std::move(scope), std::move(allowed_origin), Limits{});
}

Result<std::unique_ptr<MediaServer>> MediaServer::start(platform::PathScope scope,
                                                        std::string allowed_origin, Limits limits) {
  // On an early error return the thread has not been started yet, so dropping this pointer is all
  // the cleanup needed.
  auto impl = std::make_unique<Impl>(std::move(scope), std::move(allowed_origin), limits);
  // The listener's sources belong to the context that is the thread default as it listens.
  g_main_context_push_thread_default(impl->context.get());
  impl->server.reset(static_cast<SoupServer*>(g_object_new(SOUP_TYPE_SERVER, nullptr)));
  // A null path registers the handler for all paths; serve does the sorting out.
  soup_server_add_handler(
      impl->server.get(), nullptr,
      [](SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer data) {
        static_cast<const Impl*>(data)->serve(msg, path);
      },
      impl.get(), nullptr);
  // Connections are taken here and handed to the server, so that they can be counted.
  impl->listener.reset(g_socket_service_new());
  const GObjectPtr<GInetAddress> loopback(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  // Port 0 lets the system pick a free port, which is read back from the effective address below.
  const GObjectPtr<GSocketAddress> wanted(g_inet_socket_address_new(loopback.get(), 0));
  GSocketAddress* effective = nullptr;
  GErrorPtr failure;
  const gboolean listening = g_socket_listener_add_address(
      G_SOCKET_LISTENER(impl->listener.get()), wanted.get(), G_SOCKET_TYPE_STREAM,
      G_SOCKET_PROTOCOL_TCP, nullptr, &effective, out(failure));
  const GObjectPtr<GSocketAddress> bound(effective);
  g_signal_connect(impl->listener.get(), "incoming",
                   G_CALLBACK(+[](GSocketService*, GSocketConnection* connection, GObject*,
                                  gpointer data) -> gboolean {
                     static_cast<Impl*>(data)->accept(connection);
                     return TRUE;
                   }),
                   impl.get());
  g_main_context_pop_thread_default(impl->context.get());
  if (!listening) {
    return error("the media server cannot listen: " +
                 std::string(failure ? failure->message : "unknown error"));
  }
  // The port and address must be known before the thread starts, as serve compares the Host header
  // against the port.
  if (bound) impl->port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
  if (impl->port == 0) return error("the media server has no port");
  impl->address = "http://127.0.0.1:" + std::to_string(impl->port);

  // Moving the unique_ptr into the MediaServer later does not move the Impl itself, so this
  // pointer stays valid for the thread.
  Impl* self = impl.get();
  impl->thread = std::thread([self] {
    pthread_setname_np(pthread_self(), "media-http");
    // The thread default is set per thread, so it is pushed again here for the sources created
    // while serving.
    g_main_context_push_thread_default(self->context.get());
    g_main_loop_run(self->loop.get());
    // Connections and their streams end on the thread that served them.
    g_socket_service_stop(self->listener.get());
    g_socket_listener_close(G_SOCKET_LISTENER(self->listener.get()));
    // The listener goes before the server, so no new connection can be handed to a server that is
    // shutting down.
    self->listener.reset();
    soup_server_disconnect(self->server.get());
    self->server.reset();
    // Runs what is already due, without waiting for more, so that pending callbacks finish while
    // the Impl still exists.
    while (g_main_context_iteration(self->context.get(), FALSE)) {
    }
    g_main_context_pop_thread_default(self->context.get());
  });
  log()->debug("media server on 127.0.0.1:{}", impl->port);
  return std::unique_ptr<MediaServer>(new MediaServer(std::move(impl)));
}

MediaServer::MediaServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MediaServer::~MediaServer() {
  GMainLoop* loop = impl_->loop.get();
  g_main_context_invoke(
      impl_->context.get(),
      [](gpointer data) {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
      },
      loop);
  // The thread uses the Impl until its last line, so it must have ended before impl_ is destroyed.
  if (impl_->thread.joinable()) impl_->thread.join();
}

// Returns the base URL, ending in a slash, to which the encoded absolute path is added. A second
// grant for the same window replaces the first, and URLs with the earlier token then get 404.
std::string MediaServer::grant(std::string_view window, platform::PathScope reads) {
  Grant grant{random_token(), std::make_shared<const platform::PathScope>(std::move(reads))};
  // Built before the grant is moved into the map, as the token is gone from the local afterwards.
  std::string base = impl_->address + "/" + grant.token + "/";
  std::lock_guard lock(impl_->grants_mutex);
  impl_->grants.insert_or_assign(std::string(window), std::move(grant));
  return base;
}

// Later requests with the window's token get 404, while a response already streaming goes on with
// its open descriptor. A window without a grant is ignored.
void MediaServer::revoke(std::string_view window) {
  std::lock_guard lock(impl_->grants_mutex);
  if (auto it = impl_->grants.find(window); it != impl_->grants.end()) impl_->grants.erase(it);
}

// This is the server's own address, not the page origin kept in Impl::origin.
const std::string& MediaServer::origin() const { return impl_->address; }

bool media_host_allowed(std::string_view host, unsigned port) {
  return host == "127.0.0.1:" + std::to_string(port);
}

// "/ab12//home/a.mp4" gives the token "ab12" and the path "//home/a.mp4", whose leading slash
// asset_path_from_decoded expects. "/ab12" has no second slash and "//a.mp4" has an empty token,
// so both give nothing. The parts are views into the argument, which must outlive them.
std::optional<MediaTarget> split_media_path(std::string_view url_path) {
  if (!url_path.starts_with('/')) return std::nullopt;
  url_path.remove_prefix(1);
  const std::size_t slash = url_path.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  return MediaTarget{url_path.substr(0, slash), url_path.substr(slash)};
}

}  // namespace lumaquill::shell
