/*
 * Runs HTTP requests on a libsoup session in three steps: `create` checks and registers a request,
 * `send` delivers the response head and a body id, and `read_body` delivers the whole body. All of
 * it is asynchronous on the GLib main loop. `attempt` starts one hop, `on_sent` and `received`
 * either start the next or hand out the head, and `read_more` and `on_read` take turns until the
 * stream ends. The maps of `Impl` keep a request alive between steps, and `forget` is where it
 * leaves them. Pending operations hold only weak tickets, so a late result finds nothing and is
 * dropped.
 */
#include "shell/http/http_client.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <map>
#include <set>

#include "base/glib_ptr.h"
#include "shell/core/logging.h"
#include "shell/http/http_redirect.h"
#include "shell/http/http_uri.h"
#include "shell/http/url_scope.h"

namespace lumaquill::shell {
namespace {

auto log() { return logger("lumaquill::shell::http"); }

// Tells whether `s` has the form HTTP demands of methods and header names. Blanks, colons, control
// and non-ASCII bytes fail, and so does an empty string.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    const bool ok =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// A line break would end the header and start another. The length 3 is needed because the set
// itself holds a NUL, at which a plain C string would stop.
bool is_header_value(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The sizes are compared first, so the bounded comparison stays within both views. Only ASCII
// letters are folded, whatever the locale.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Closes a response stream without blocking: a soup stream closed early drops its connection.
void close_stream(GInputStream* stream) {
  if (stream == nullptr) return;
  g_input_stream_close_async(
      stream, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        const GObjectPtr<GObject> stream(source);  // the reference close_stream took over
        g_input_stream_close_finish(G_INPUT_STREAM(source), result, nullptr);
      },
      nullptr);
}

// A response stream, closed without blocking when it is let go: a synchronous close could wait
// on the network.
using ResponseStream = GPtr<GInputStream, close_stream>;

// Why a request was stopped from this side. It is set before the cancellable is triggered, because
// the operation then fails with a bare cancellation error that does not tell a timeout from a
// cancel.
enum class Stop { None, Canceled, TotalTimeout, ConnectTimeout };

// One request from `create` to its last byte, across all redirects. `url`, `method`,
// `body_dropped` and `message` describe the current hop, while `config` keeps what the caller
// asked for. `body_rid` stays 0 until a head has arrived. At most one send or read is pending at a
// time, and the callbacks are emptied when called, so none runs twice.
struct Request {
  std::uint64_t rid = 0;
  std::uint64_t body_rid = 0;
  HttpRequestConfig config;
  std::string url;  // the current hop
  std::string method;
  bool body_dropped = false;
  unsigned hops = 0;
  bool sent = false;
  bool in_flight = false;  // a send or a read is pending
  Stop stop = Stop::None;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  GObjectPtr<SoupMessage> message;
  ResponseStream stream;
  guint total_timer = 0;
  guint connect_timer = 0;
  std::vector<std::uint8_t> body;
  HttpClient::HeadDone on_head;
  HttpClient::BodyDone on_body;

  // A timer id is set to 0 as soon as its timer has fired or been removed, since GLib complains
  // when asked to remove a source that is gone.
  ~Request() {
    if (total_timer != 0) g_source_remove(total_timer);
    if (connect_timer != 0) g_source_remove(connect_timer);
  }
};

using RequestPtr = std::shared_ptr<Request>;

}  // namespace

// The state behind the client, held by a shared pointer so that tickets can refer to it weakly.
// Request and body ids come from the one counter `next_rid`, so an id of one kind is never taken
// for the other.
struct HttpClient::Impl : std::enable_shared_from_this<HttpClient::Impl> {
  Options options;
  GObjectPtr<SoupSession> session;
  GObjectPtr<GTlsDatabase> extra_trust;
  std::uint64_t next_rid = 1;
  std::map<std::uint64_t, RequestPtr> requests;  // by request id
  std::map<std::uint64_t, RequestPtr> bodies;    // by body id
  // Bodies delivered whole: a further read gets an empty chunk, once. The oldest are
  // forgotten beyond a few hundred.
  std::set<std::uint64_t> drained;

  // Stops the network work still pending. The weak references have expired by now, so `resume`
  // yields nothing for those operations and no callback runs on a dead client.
  ~Impl() {
    for (auto& [rid, r] : requests) g_cancellable_cancel(r->cancellable.get());
  }

  // The stop reason goes before the error, which would merely say that the operation was
  // cancelled. `error` may be null, as when the total time runs out between two steps.
  std::string failure_text(const Request& r, const GError* error, bool reading = false) const {
    switch (r.stop) {
      case Stop::Canceled:
        return "request canceled";
      case Stop::TotalTimeout:
        return "request timed out after " + std::to_string(options.total_timeout_ms) +
               " ms for url (" + r.url + ")";
      case Stop::ConnectTimeout:
        return "connect timed out after " + std::to_string(*r.config.connect_timeout_ms) +
               " ms for url (" + r.url + ")";
      case Stop::None:
        break;
    }
    return std::string(reading ? "error reading the body of url ("
                               : "error sending request for url (") +
           r.url + "): " + (error != nullptr ? error->message : "unknown error");
  }

  // Takes the request out of both maps and lets its timers and stream go. The maps may hold the
  // last references, so `r` has to be the caller's own pointer and not a reference to a map entry,
  // which would dangle after the erase.
  void forget(const RequestPtr& r) {
    if (r->total_timer != 0) g_source_remove(std::exchange(r->total_timer, 0));
    if (r->connect_timer != 0) g_source_remove(std::exchange(r->connect_timer, 0));
    r->stream.reset();
    requests.erase(r->rid);
    if (r->body_rid != 0) bodies.erase(r->body_rid);
  }

  // Ends the request with an error to whichever answer is pending.
  // A request in flight ends through its cancellable; one waiting between steps ends here.
  void cancel(RequestPtr r) {
    r->stop = Stop::Canceled;
    if (r->in_flight) {
      g_cancellable_cancel(r->cancellable.get());
    } else {
      fail(r, "request canceled");
    }
  }

  // The request is forgotten before the callbacks run, so one that calls back into the client
  // finds its ids already invalid. If the head is out and no read has begun, nobody is waiting and
  // a later `read_body` reports the invalid id.
  void fail(const RequestPtr& r, const std::string& text) {
    forget(r);
    r->in_flight = false;
    if (auto done = std::exchange(r->on_head, nullptr)) done(Error{text});
    if (auto done = std::exchange(r->on_body, nullptr)) done(Error{text});
  }

  // The data of timers, signal handlers and pending operations: weak references, so that none
  // of them keeps a dropped request (or the client) alive.
  struct Ticket {
    std::weak_ptr<Impl> client;
    std::weak_ptr<Request> request;
  };
  // Each use needs a ticket of its own, because each frees it: `resume` for a finished operation,
  // `free_ticket` for timers and signal handlers.
  Ticket* ticket(const RequestPtr& r) { return new Ticket{weak_from_this(), r}; }
  static void free_ticket(gpointer data) { delete static_cast<Ticket*>(data); }

  // Takes back the ticket of a finished operation: the client and the request it was for, or
  // neither when one of them is gone (then the results are only let go). The request has
  // nothing pending any more.
  static std::pair<std::shared_ptr<Impl>, RequestPtr> resume(gpointer data) {
    // Owned from here on, so the ticket is freed on the early return too. The strong references
    // handed back keep both objects alive until the caller is done, even if a callback drops the
    // client.
    const std::unique_ptr<Ticket> t(static_cast<Ticket*>(data));
    auto self = t->client.lock();
    auto r = t->request.lock();
    if (!self || !r) return {};
    r->in_flight = false;
    return {std::move(self), std::move(r)};
  }

  void start_total_timer(const RequestPtr& r) {
    r->total_timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, options.total_timeout_ms,
        [](gpointer data) -> gboolean {
          auto* t = static_cast<Ticket*>(data);
          auto self = t->client.lock();
          auto req = t->request.lock();
          if (!self || !req) return G_SOURCE_REMOVE;
          // Returning G_SOURCE_REMOVE ends this timer, so `forget`, reached through `fail`, must
          // not remove it again.
          req->total_timer = 0;
          req->stop = Stop::TotalTimeout;
          if (req->in_flight) {
            g_cancellable_cancel(req->cancellable.get());  // the pending operation fails with it
          } else {
            self->fail(req, self->failure_text(*req, nullptr));
          }
          return G_SOURCE_REMOVE;
        },
        ticket(r), &free_ticket);
  }

  // Sends the current hop with a fresh message. It runs once from `send` and again for each
  // redirect. A url that does not parse fails at once, so the callback of `send` can run before
  // `send` returns.
  void attempt(const RequestPtr& r) {
    auto uri = parse_http_uri(r->url);
    SoupMessage* msg = uri ? soup_message_new_from_uri(r->method.c_str(), uri->get()) : nullptr;
    if (msg == nullptr) {
      fail(r, "invalid url " + r->url);
      return;
    }
    r->message.reset(msg);
    // libsoup would otherwise follow redirects itself, past the hop limit and the url patterns
    // that `received` applies.
    soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(msg);
    for (const auto& [name, value] : r->config.headers) {
      // Once a redirect has dropped the body, the headers describing it must go too, or the server
      // would wait for content that never comes. Other headers are sent on every hop.
      if (r->body_dropped && (iequals(name, "Content-Type") || iequals(name, "Content-Length"))) {
        continue;
      }
      soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    if (r->config.body && !r->body_dropped) {
      // The bytes are copied and `config.body` stays intact, since a redirect that keeps the body
      // sends it again.
      const GBytesPtr bytes(g_bytes_new(r->config.body->data(), r->config.body->size()));
      soup_message_set_request_body_from_bytes(msg, nullptr, bytes.get());
    }
    if (extra_trust != nullptr) {
      // The handler gets its own reference to the trust database, released with the closure, so it
      // does not depend on the client's lifetime.
      g_signal_connect_data(msg, "accept-certificate", G_CALLBACK(&accept_certificate),
                            g_object_ref(extra_trust.get()), unref_closure_data, GConnectFlags{});
    }
    if (r->config.connect_timeout_ms) start_connect_timer(r, msg);

    r->in_flight = true;
    soup_session_send_async(session.get(), msg, G_PRIORITY_DEFAULT, r->cancellable.get(), &on_sent,
                            ticket(r));
  }

  // Needs `connect_timeout_ms` to be set. Each hop may open a new connection, so each gets the
  // full time: with 5000 ms and one redirect, connecting may take up to twice 5000 ms, within the
  // total timeout.
  void start_connect_timer(const RequestPtr& r, SoupMessage* msg) {
    if (r->connect_timer != 0) g_source_remove(std::exchange(r->connect_timer, 0));
    r->connect_timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, *r->config.connect_timeout_ms,
        [](gpointer data) -> gboolean {
          auto* t = static_cast<Ticket*>(data);
          // Nothing has to be checked for being in flight: the send starts before the main loop
          // runs again, and `on_sent` removes this timer.
          if (auto req = t->request.lock()) {
            req->connect_timer = 0;
            req->stop = Stop::ConnectTimeout;
            g_cancellable_cancel(req->cancellable.get());
          }
          return G_SOURCE_REMOVE;
        },
        ticket(r), &free_ticket);
    // Connected: a new connection reports its completion; a reused one starts writing at once.
    g_signal_connect_data(
        msg, "network-event",
        G_CALLBACK(+[](SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer data) {
          if (event == G_SOCKET_CLIENT_COMPLETE) {
            auto* t = static_cast<Ticket*>(data);
            if (auto req = t->request.lock(); req && req->connect_timer != 0) {
              g_source_remove(std::exchange(req->connect_timer, 0));
            }
          }
        }),
        ticket(r), [](gpointer data, GClosure*) { free_ticket(data); }, GConnectFlags{});
    g_signal_connect_data(
        msg, "wrote-headers", G_CALLBACK(+[](SoupMessage*, gpointer data) {
          auto* t = static_cast<Ticket*>(data);
          if (auto req = t->request.lock(); req && req->connect_timer != 0) {
            g_source_remove(std::exchange(req->connect_timer, 0));
          }
        }),
        ticket(r), [](gpointer data, GClosure*) { free_ticket(data); }, GConnectFlags{});
  }

  // Adds the extra certificates to the system's: called only for a chain the system refused.
  static gboolean accept_certificate(SoupMessage* msg, GTlsCertificate* certificate,
                                     GTlsCertificateFlags errors, gpointer db) {
    // Only an unknown issuer is for the extra trust to settle; a wrong name or a certificate
    // out of its validity stays refused.
    if ((errors & ~G_TLS_CERTIFICATE_UNKNOWN_CA) != 0) return FALSE;
    GUri* uri = soup_message_get_uri(msg);
    // The chain is checked again in full, now for this host, since a chain ending at an extra
    // certificate must still belong to the server being addressed.
    const GObjectPtr<GSocketConnectable> identity(
        g_network_address_new(g_uri_get_host(uri), static_cast<guint16>(effective_port(uri))));
    GErrorPtr error;
    const GTlsCertificateFlags flags = g_tls_database_verify_chain(
        G_TLS_DATABASE(db), certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity.get(),
        nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, out(error));
    return !error && flags == 0;
  }

  static void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorPtr error;
    // Finished and owned before the ticket is looked at: if the request is gone, the stream is
    // still closed on return.
    ResponseStream stream(soup_session_send_finish(SOUP_SESSION(source), result, out(error)));
    const auto [self, r] = resume(data);
    if (!r) return;
    if (r->connect_timer != 0) g_source_remove(std::exchange(r->connect_timer, 0));
    // A stop can come after the operation has succeeded but before this callback runs, so a good
    // stream alone is not enough.
    if (!stream || r->stop != Stop::None) {
      self->fail(r, self->failure_text(*r, error.get()));
      return;
    }
    self->received(r, std::move(stream));
  }

  void received(const RequestPtr& r, ResponseStream stream) {
    SoupMessageHeaders* headers = soup_message_get_response_headers(r->message.get());
    const int status = static_cast<int>(soup_message_get_status(r->message.get()));
    std::optional<std::string> location;
    if (const char* l = soup_message_headers_get_one(headers, "Location")) location = l;
    // `hops` counts the redirects already followed and is raised only once the plan allows
    // another. The outcome is an error, a redirect to follow, or nothing, which makes this the
    // final response.
    auto plan = plan_redirect(status, r->method, location, r->url, r->hops,
                              r->config.max_redirections, r->config.patterns);
    if (!plan) {
      fail(r, plan.error());
      return;
    }
    if (const std::optional<RedirectFollow>& follow = *plan) {
      stream.reset();  // before the next hop, which may take its connection
      ++r->hops;
      r->url = follow->url;
      r->method = follow->method;
      // Stays true once set: a later hop cannot bring a dropped body back.
      r->body_dropped = r->body_dropped || follow->drop_body;
      attempt(r);
      return;
    }
    r->stream = std::move(stream);
    HttpResponseHead head;
    head.status = status;
    const char* reason = soup_message_get_reason_phrase(r->message.get());
    head.status_text = reason != nullptr ? reason : "";
    head.url = r->url;
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&iter, &name, &value)) {
      head.headers.emplace_back(name, value);
    }
    // The body is registered before the callback runs, so the callback may call `read_body` at
    // once. The request also stays under its first id, and the total timer runs on until the body
    // is complete.
    r->body_rid = next_rid++;
    head.body_rid = r->body_rid;
    bodies[r->body_rid] = r;
    if (auto done = std::exchange(r->on_head, nullptr)) done(std::move(head));
  }

  // Asks for up to 64 KiB. The stream must still be held, and no other operation may be pending on
  // it.
  void read_more(const RequestPtr& r) {
    r->in_flight = true;
    g_input_stream_read_bytes_async(r->stream.get(), 64 * 1024, G_PRIORITY_DEFAULT,
                                    r->cancellable.get(), &on_read, ticket(r));
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    GErrorPtr error;
    const GBytesPtr bytes(
        g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, out(error)));
    const auto [self, r] = resume(data);
    if (!r) return;
    if (!bytes || r->stop != Stop::None) {
      self->fail(r, self->failure_text(*r, error.get(), true));
      return;
    }
    gsize size = 0;
    const auto* chunk = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
    // Checked before the chunk is stored, so the limit is never exceeded in memory: with a limit
    // of 100 and 90 held, 10 more pass and 11 fail. An empty chunk marks the end of the stream and
    // is not counted.
    if (size > 0 && r->body.size() + size > self->options.max_body_bytes) {
      self->fail(r, "response body larger than " + std::to_string(self->options.max_body_bytes) +
                        " bytes for url (" + r->url + ")");
      return;
    }
    r->body.insert(r->body.end(), chunk, chunk + size);
    if (size > 0) {
      self->read_more(r);
      return;
    }
    // The id moves from `bodies` to `drained` before the callback, so a read started from within
    // it gets the empty chunk.
    self->forget(r);
    self->drained.insert(r->body_rid);
    // Ids only grow and the set is sorted, so its first element is the one issued earliest.
    if (self->drained.size() > 256) self->drained.erase(self->drained.begin());
    if (auto done = std::exchange(r->on_body, nullptr)) done(std::move(r->body));
  }
};

// An extra certificate file that cannot be read is logged but not fatal: `extra_trust` stays null,
// `attempt` connects no handler, and only the system's trust applies.
HttpClient::HttpClient(Options options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->session.reset(soup_session_new());
  if (!impl_->options.user_agent.empty()) {
    soup_session_set_user_agent(impl_->session.get(), impl_->options.user_agent.c_str());
  }
  if (!impl_->options.extra_ca_file.empty()) {
    GErrorPtr error;
    impl_->extra_trust.reset(
        g_tls_file_database_new(impl_->options.extra_ca_file.c_str(), out(error)));
    if (!impl_->extra_trust) {
      log()->error("cannot read the extra certificates {}: {}", impl_->options.extra_ca_file,
                   error ? error->message : "unknown error");
    }
  }
}

HttpClient::~HttpClient() = default;

// Everything is checked before an id is given out, so a bad request leaves nothing behind. A
// registered request waits, with no timer running, until it is sent or canceled.
Result<std::uint64_t> HttpClient::create(HttpRequestConfig config) {
  if (!is_token(config.method)) return Error{"invalid HTTP method " + config.method};
  for (const auto& [name, value] : config.headers) {
    if (!is_token(name) || !is_header_value(value)) return Error{"invalid header " + name};
  }
  if (!url_in_scope(config.url, config.patterns)) return Error{scope_refusal(config.url)};
  auto r = std::make_shared<Request>();
  r->rid = impl_->next_rid++;
  // Copied before `config` is moved away, as redirects change the request's own url and method.
  r->url = config.url;
  r->method = config.method;
  r->config = std::move(config);
  impl_->requests[r->rid] = r;
  return r->rid;
}

void HttpClient::send(std::uint64_t rid, HeadDone done) {
  auto it = impl_->requests.find(rid);
  if (it == impl_->requests.end() || it->second->sent) {
    done(Error{"resource id " + std::to_string(rid) + " is invalid"});
    return;
  }
  // A pointer of its own, because a failure inside `attempt` erases the map entry. The total timer
  // starts once, here, and spans all redirects and the reading of the body.
  RequestPtr r = it->second;
  r->sent = true;
  r->on_head = std::move(done);
  impl_->start_total_timer(r);
  impl_->attempt(r);
}

void HttpClient::read_body(std::uint64_t body_rid, BodyDone done) {
  auto it = impl_->bodies.find(body_rid);
  if (it == impl_->bodies.end()) {
    // The first read delivers everything, the second an empty chunk as the end mark, and a third
    // is refused, because the erase has used up the id.
    if (impl_->drained.erase(body_rid) != 0) {
      done(std::vector<std::uint8_t>{});
    } else {
      done(Error{"resource id " + std::to_string(body_rid) + " is invalid"});
    }
    return;
  }
  RequestPtr r = it->second;
  if (r->on_body) {
    done(Error{"the body of resource " + std::to_string(body_rid) + " is already being read"});
    return;
  }
  // Set before the read starts, as it also marks the body as being read; a second reader would
  // share one stream and one buffer.
  r->on_body = std::move(done);
  impl_->read_more(r);
}

// An unknown or finished id is ignored, so a cancel that crosses with the last answer does no
// harm.
void HttpClient::cancel(std::uint64_t rid) {
  if (auto it = impl_->requests.find(rid); it != impl_->requests.end()) impl_->cancel(it->second);
}

void HttpClient::cancel_body(std::uint64_t body_rid) {
  if (auto it = impl_->bodies.find(body_rid); it != impl_->bodies.end()) {
    impl_->cancel(it->second);
  }
}

}  // namespace lumaquill::shell
