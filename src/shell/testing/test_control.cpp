/*
 * Serves test commands over a Unix socket. start_from_environment() binds the socket, hooks up
 * on_incoming() and registers the built-in commands; each connection then has its lines read and
 * passed to Impl::handle(), which picks a handler by "cmd" and gives it a Reply. A handler may
 * answer at once or keep the Reply for a later callback, as "eval" and "snapshot" do. Impl holds
 * the state the connections share: the app, the socket service and the handler table.
 */
#include "shell/testing/test_control.h"

#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "base/bounded_json.h"
#include "base/glib_ptr.h"
#include "shell/core/app.h"
#include "shell/core/line_reader.h"
#include "shell/core/logging.h"

namespace lumaquill::shell {
namespace {

auto log() { return logger("lumaquill::shell::test_control"); }

// One accepted client. It is made in on_incoming() and deleted by the callback that ends its
// reading; `owner` is borrowed.
struct Connection {
  TestControl::Impl* owner;
  GObjectPtr<GSocketConnection> connection;
  GOutputStream* output;  // the connection's
};

}  // namespace

// A request, or a value a page's script gave back: screenshots as data URLs at most.
constexpr JsonBounds kLineBounds{.max_bytes = 64 << 20, .max_values = 4'000'000};

struct TestControl::Impl {
  App& app;
  std::string path;
  GObjectPtr<GSocketService> service;
  std::map<std::string, Handler> handlers;

  void handle(Connection* c, const std::string& line) {
    auto read = parse_bounded_json(line, kLineBounds);
    // A line that does not parse becomes a null request, which has no id and falls through to the
    // "bad request" answer below.
    nlohmann::json request = read ? *std::move(read) : nlohmann::json();
    auto id = request.is_object() && request.contains("id") ? request["id"] : nlohmann::json();
    // Replies hold a reference so that a connection closed meanwhile is not written to freed.
    GOutputStream* out = c->output;
    // Held through a shared_ptr because a Reply is a std::function, which must be copyable. The
    // stream in `out` belongs to the connection and stays valid as long as this reference does.
    std::shared_ptr<GSocketConnection> conn =
        GObjectPtr<GSocketConnection>(G_SOCKET_CONNECTION(g_object_ref(c->connection.get())));
    Reply reply = [out, conn, id](nlohmann::json answer) {
      // Indexing a null value turns it into an object, so a handler may call reply({}) for a bare
      // success. With id 7 that sends {"id":7,"ok":true}.
      answer["id"] = id;
      if (!answer.contains("ok")) answer["ok"] = true;
      // dump() without an indent writes no line breaks and escapes those inside strings, so the
      // added "\n" is the one that ends the answer.
      const std::string text = answer.dump() + "\n";
      // Returns after all bytes are written or an error occurs; "close" and "exit" count on this
      // when they reply before acting.
      g_output_stream_write_all(out, text.data(), text.size(), nullptr, nullptr, nullptr);
    };
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
      reply({{"ok", false}, {"error", "bad request"}});
      return;
    }
    auto it = handlers.find(request["cmd"].get<std::string>());
    if (it == handlers.end()) {
      reply({{"ok", false}, {"error", "unknown command"}});
      return;
    }
    it->second(app, request, std::move(reply));
  }

  static gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*,
                              gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The signal only lends the connection, so a reference is taken. The Connection must outlive
    // both callbacks below and is therefore on the heap, not in this frame.
    auto* c = new Connection{
        self, GObjectPtr<GSocketConnection>(G_SOCKET_CONNECTION(g_object_ref(connection))),
        g_io_stream_get_output_stream(G_IO_STREAM(connection))};
    read_lines(
        g_io_stream_get_input_stream(G_IO_STREAM(connection)), kLineBounds.max_bytes,
        [c](std::string_view line) {
          c->owner->handle(c, std::string(line));
          return true;
        },
        [c](std::optional<std::string> error) {
          if (error) log()->warn("a connection was closed: {}", *error);
          // After this `c` is gone, which is why a Reply captures the stream and its own reference
          // instead of `c`.
          delete c;
        });
    return TRUE;
  }
};

namespace {

void add_builtin(TestControl& control) {
  control.add("windows", [](App& app, const nlohmann::json&, TestControl::Reply reply) {
    nlohmann::json list = nlohmann::json::array();
    for (Window* w : app.windows()) list.push_back(w->describe());
    reply({{"windows", list}});
  });
  control.add("eval", [](App& app, const nlohmann::json& req, TestControl::Reply reply) {
    Window* w = app.window(req.value("label", ""));
    if (w == nullptr) {
      reply({{"ok", false}, {"error", "no such window"}});
      return;
    }
    w->evaluate(req.value("script", ""), [reply](Result<std::string> result) {
      if (!result) {
        reply({{"ok", false}, {"error", result.error()}});
        return;
      }
      // The script's result arrives as JSON text and is parsed so that it nests in the answer: the
      // text [1,2] gives "value":[1,2], not a string. A result beyond the bounds is reported as an
      // error.
      auto value = parse_bounded_json(*result, kLineBounds);
      if (!value) {
        reply({{"ok", false}, {"error", "the script's value: " + value.error()}});
        return;
      }
      reply({{"value", *std::move(value)}});
    });
  });
  control.add("snapshot", [](App& app, const nlohmann::json& req, TestControl::Reply reply) {
    Window* w = app.window(req.value("label", ""));
    if (w == nullptr) {
      reply({{"ok", false}, {"error", "no such window"}});
      return;
    }
    // The answer waits for the callback, so a client that sees "ok" can count on the write having
    // been reported as done.
    w->snapshot_png(req.value("path", ""), [reply](Result<void> written) {
      if (written) {
        reply({});
      } else {
        reply({{"ok", false}, {"error", written.error()}});
      }
    });
  });
  control.add("close", [](App& app, const nlohmann::json& req, TestControl::Reply reply) {
    Window* w = app.window(req.value("label", ""));
    if (w == nullptr) {
      reply({{"ok", false}, {"error", "no such window"}});
      return;
    }
    // Answered first, so the reply is written before closing the window can start to shut anything
    // down.
    reply({});
    w->request_close();
  });
  // One core event with its payload to every view, as the core's own work sends it (a finished
  // recording announced without recording one).
  control.add("emit", [](App& app, const nlohmann::json& req, TestControl::Reply reply) {
    app.emit_all(req.value("event", ""), req.value("payload", nlohmann::json()));
    reply({});
  });
  // Core events sent from a worker thread, to check their order in the views.
  control.add("emit_sequence", [](App& app, const nlohmann::json& req, TestControl::Reply reply) {
    const std::string event = req.value("event", "");
    const int count = req.value("count", 0);
    // The events come from the worker, so the reply below says that the work was handed over, not
    // that it is finished. A count of 3 sends n = 0, 1, 2; zero or less sends nothing.
    app.runtime().spawn([&app, event, count] {
      for (int i = 0; i < count; ++i) app.emit_all(event, {{"n", i}});
    });
    reply({});
  });
  control.add("tray", [](App& app, const nlohmann::json&, TestControl::Reply reply) {
    if (app.tray() == nullptr) {
      reply({{"ok", false}, {"error", "no tray icon"}});
    } else {
      reply({{"busName", app.tray()->bus_name()}});
    }
  });
  // Every plugin command the permission table grants, so tests can call each one.
  control.add("granted_commands", [](App& app, const nlohmann::json&, TestControl::Reply reply) {
    nlohmann::json names = nlohmann::json::array();
    for (const auto& [name, entries] : app.authority().table().allowed) names.push_back(name);
    reply({{"commands", names}});
  });
  control.add("exit", [](App& app, const nlohmann::json& req, TestControl::Reply reply) {
    // Written before the exit is requested, since the connection may not survive it.
    reply({});
    app.request_exit(req.value("code", 0));
  });
}

}  // namespace

TestControl::TestControl(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here, where Impl is complete, as the unique_ptr needs to delete it. The socket file is
// removed because closing a Unix socket leaves its name behind; the error_code overload keeps a
// failed removal from throwing.
TestControl::~TestControl() {
  if (impl_ && impl_->service) {
    g_socket_service_stop(impl_->service.get());
    std::error_code ec;
    std::filesystem::remove(impl_->path, ec);
  }
}

void TestControl::add(std::string command, Handler handler) {
  // A command added twice keeps the later handler, so a built-in one can be replaced.
  impl_->handlers[std::move(command)] = std::move(handler);
}

Result<std::unique_ptr<TestControl>> TestControl::start_from_environment(App& app) {
  const char* path = std::getenv("LQ_TEST_CONTROL");
  // Not being asked for is a success with a null pointer, so callers must test the pointer as well
  // as the Result.
  if (path == nullptr || *path == '\0') return std::unique_ptr<TestControl>();
  auto impl = std::make_unique<Impl>(Impl{app, path, nullptr, {}});
  std::error_code ec;
  // A socket file left by an earlier run would make the bind fail with "address in use".
  std::filesystem::remove(path, ec);
  const GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path));
  impl->service.reset(g_socket_service_new());
  GErrorPtr gerror;
  // bind() creates the socket file under the umask, so 0077 strips all group and other access from
  // the start. The umask belongs to the whole process, so it is put back before the result is even
  // looked at.
  const mode_t old_mask = umask(0077);
  const bool bound = g_socket_listener_add_address(
      G_SOCKET_LISTENER(impl->service.get()), address.get(), G_SOCKET_TYPE_STREAM,
      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, out(gerror));
  umask(old_mask);
  if (!bound) return Error{gerror ? gerror->message : "cannot bind"};
  // The handler gets the raw Impl pointer. Moving the unique_ptr into TestControl below does not
  // move the Impl itself, so the pointer stays good.
  g_signal_connect(impl->service.get(), "incoming", G_CALLBACK(Impl::on_incoming), impl.get());
  g_socket_service_start(impl->service.get());
  log()->info("test control listening on {}", path);
  std::unique_ptr<TestControl> control(new TestControl(std::move(impl)));
  add_builtin(*control);
  return control;
}

}  // namespace lumaquill::shell
