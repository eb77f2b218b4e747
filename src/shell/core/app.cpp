#include "shell/core/app.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/random.h>

#include <webkit2/webkit2.h>
#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "base/glib_ptr.h"
#include "shell/bridge/core_plugins.h"
#include "shell/bridge/wire_json.h"
#include "shell/core/logging.h"
#include "shell/web/media_server.h"
#include "shell/web/protocols.h"
#include "shell/web/web_process_environment.h"

namespace lumaquill::shell {
namespace {

auto log() { return logger("lumaquill::shell::app"); }

// Long jobs at once, and how many more may wait for one of them before calls are refused.
constexpr unsigned kJobWorkers = 2;
constexpr std::size_t kJobsWaiting = 32;
// The longest the hidden windows' pages wait for the visible one: past the visible window's
// own wait for its page, which a loaded machine may need whole.
constexpr unsigned kHiddenPagesWaitS = 8;

std::string random_key() {
  // From the kernel's generator: OpenSSL's would cost its whole set-up (and some megabytes)
  // at every start for 24 bytes.
  unsigned char bytes[24];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got < sizeof bytes) {
    // Without a key nothing could call the core; start-up cannot go on.
    std::cerr << "cannot make the bridge key" << std::endl;
    std::abort();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

}  // namespace

Builder& Builder::facility(std::string name, FacilityInit init) {
  facilities_.emplace_back(std::move(name), std::move(init));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::on_window_event(WindowEventHandler handler) {
  window_event_handlers_.push_back(std::move(handler));
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  invoke_handler_ = std::move(handler);
  return *this;
}

Builder& Builder::single_instance(SingleInstance::OnSecond on_second) {
  on_second_instance_ = std::move(on_second);
  return *this;
}

Builder& Builder::platform(std::unique_ptr<platform::Platform> platform) {
  platform_ = std::move(platform);
  return *this;
}

Result<Builder::Built> Builder::build(AppContext context) {
  // Before anything else, so that a second start touches neither the display nor the log.
  std::unique_ptr<SingleInstance> listener;
  if (on_second_instance_) {
    auto claim = SingleInstance::claim(context.config.identifier, {});
    if (claim.role == SingleInstance::Role::HandedOver) return Built{nullptr, true};
    if (!claim.error.empty()) std::cerr << "single instance: " << claim.error << std::endl;
    listener = std::move(claim.listener);
  }
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  if (!platform_) platform_ = platform::load_platform(platform::Environment::Desktop);
  std::unique_ptr<App> app(new App(std::move(context), *this));
  app->init_web_context();
  for (auto& [name, init] : facilities_) {
    if (!init) continue;
    if (auto done = init(*app); !done) return Error{name + ": " + done.error()};
  }
  if (listener) {
    listener->serve(*app, *on_second_instance_);
    app->single_instance_ = std::move(listener);
  }
  app->install_signal_handlers();
  return Built{std::move(app), false};
}

std::unique_ptr<App> Builder::build_headless(AppContext context) {
  if (!platform_) platform_ = platform::load_platform(platform::Environment::Headless);
  return std::unique_ptr<App>(new App(std::move(context), *this));
}

App::App(AppContext context, Builder& builder)
    : context_(std::move(context)),
      paths_(AppPaths::for_identifier(context_.config.identifier)),
      state_(builder.state_),
      events_(std::make_unique<EventHub>()),
      setup_(std::move(builder.setup_)),
      window_event_handlers_(std::move(builder.window_event_handlers_)),
      invoke_handler_(std::move(builder.invoke_handler_)),
      authority_(std::make_unique<RuntimeAuthority>(context_.permissions)),
      platform_(std::move(builder.platform_)),
      invoke_key_(random_key()) {
  install_core_plugins(*this);
}

App::~App() {
  exiting_ = true;
  exit_holds_.cancel();
  job_runtime_.reset();  // workers end before the windows they might touch
  runtime_.reset();
  main_queue_.close();
  windows_.clear();
  media_server_.reset();
  web_context_.reset();
}

void App::init_web_context() {
  tune_web_process_environment();
  std::error_code ec;
  std::filesystem::create_directories(paths_.webview_data, ec);
  const std::string data_dir = (paths_.webview_data / "data").string();
  const std::string cache_dir = (paths_.webview_data / "cache").string();
  const GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data.get());
  web_context_.reset(web);
  // The engine's memory cache keeps what a page has loaded: the module loader takes the start's
  // chunks from their preloads (fetched once, not again as each import is found) and the hidden
  // windows' pages take the UI's files from the main page's. The document viewer's model keeps
  // nothing. Local files are never cached (their answers say `no-store`).
  webkit_web_context_set_cache_model(web, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  register_protocols(*this, web);
  const auto& security = context_.config.security;
  auto media = MediaServer::start(
      platform::PathScope(security.asset_protocol_scope, security.asset_protocol_deny), kAppOrigin);
  if (media) {
    media_server_ = std::move(*media);
  } else {
    log()->warn("{}; media elements load local files through the asset protocol", media.error());
  }

  const auto& icon = context_.default_window_icon;
  const GBytesPtr bytes(g_bytes_new(icon.data(), icon.size()));
  const GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, kDefaultIconSize,
                                kDefaultIconSize, kDefaultIconSize * 4));
  gtk_window_set_default_icon(pixbuf.get());
}

const std::string& App::media_origin() const {
  static const std::string none;
  return media_server_ ? media_server_->origin() : none;
}

std::string App::media_base_for(std::string_view label) {
  if (!media_server_) return {};
  auto reads = file_reads(label);
  if (!reads) {
    media_server_->revoke(label);
    return {};
  }
  return media_server_->grant(label, std::move(*reads));
}

std::optional<platform::PathScope> App::file_reads(std::string_view label) const {
  auto access = authority_->check("plugin:fs|read_file", label, label);
  if (!access) return std::nullopt;
  return platform::PathScope(access->allowed("path"), access->denied("path"));
}

Window* App::window_for_view(const void* view) {
  for (auto& [label, w] : windows_) {
    if (static_cast<const void*>(w->web_view()) == view) return w.get();
  }
  return nullptr;
}

_WebKitWebView* App::any_web_view() const {
  // A view whose process has ended would start a process for its own dead page too.
  for (const auto& [label, w] : windows_) {
    if (w->web_view() != nullptr && !w->page_lost()) return w->web_view();
  }
  return nullptr;
}

Window* App::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::vector<Window*> App::windows() {
  std::vector<Window*> out;
  for (auto& [label, w] : windows_) out.push_back(w.get());
  return out;
}

Result<Window*> App::create_window(WindowSpec spec) {
  if (web_context_ == nullptr) return Error{"windows need a display, and this run has none"};
  if (windows_.contains(spec.label)) {
    return Error{"a window with label `" + spec.label + "` already exists"};
  }
  const std::string label = spec.label;
  auto window = std::make_unique<Window>(*this, std::move(spec));
  Window* raw = window.get();
  windows_.emplace(label, std::move(window));
  return raw;
}

void App::forget_window(Window* window) {
  if (exiting_) return;  // the map is being torn down
  events_->forget_webview(window->label());
  if (media_server_) media_server_->revoke(window->label());
  auto it = windows_.find(window->label());
  if (it != windows_.end() && it->second.get() == window) {
    // The GTK widget is already gone; release ownership without destroying it twice.
    windows_.erase(it);
  }
}

void App::page_lost(Window& window, PageLossReason reason) {
  events_->forget_webview(window.label());  // its listeners went with the page
  if (exiting_) return;
  // The other views of the process hear of it in the same turn of the loop; recover after.
  if (page_recovery_.lost(window.label(), reason)) run_on_main([this] { recover_pages(); });
}

void App::recover_pages() {
  const RecoveryPlan plan = page_recovery_.take(PageRecovery::Clock::now());
  if (plan.labels.empty() || exiting_) return;
  std::string labels;
  for (const auto& label : plan.labels) labels += (labels.empty() ? "" : ", ") + label;
  if (!plan.reload) {
    log()->error(
        "web process ended ({}), {} times within {} s; the pages of {} are not loaded again",
        describe(plan.reason), plan.recent_losses,
        std::chrono::duration_cast<std::chrono::seconds>(page_recovery_.window()).count(), labels);
    return;
  }
  log()->error("web process ended ({}); loading the pages of {} again", describe(plan.reason),
               labels);
  for (const auto& label : plan.labels) {
    if (Window* w = window(label); w != nullptr && w->page_lost()) w->reload_lost_page();
  }
}

AsyncRuntime& App::runtime() {
  std::call_once(runtime_once_, [this] { runtime_ = std::make_unique<AsyncRuntime>(); });
  return *runtime_;
}

AsyncRuntime& App::job_runtime() {
  std::call_once(job_runtime_once_, [this] {
    job_runtime_ = std::make_unique<AsyncRuntime>(kJobWorkers, "job", kJobsWaiting);
  });
  return *job_runtime_;
}

void App::run_on_main(std::function<void()> work) { main_queue_.post(std::move(work)); }

void App::run_on_main_after(std::chrono::milliseconds delay, std::function<void()> work) {
  main_queue_.post_after(delay, std::move(work));
}

void App::emit_all(const std::string& event, const nlohmann::json& payload) {
  run_on_main([this, event, payload] { deliver(event, payload, {}); });
}

void App::emit_to(const std::string& label, const std::string& event,
                  const nlohmann::json& payload) {
  run_on_main([this, label, event, payload] { deliver(event, payload, label); });
}

void App::call_back(const std::string& label, std::uint64_t callback_id,
                    const nlohmann::json& payload) {
  run_on_main([this, label, callback_id, payload] {
    Window* w = window(label);
    if (w == nullptr) return;
    w->run_script("window.__LQ_BRIDGE__&&window.__LQ_BRIDGE__._cb(" + std::to_string(callback_id) +
                  "," + dump_wire_json(payload) + ")");
  });
}

void App::tap_events(
    std::function<void(const std::string& event, const nlohmann::json& payload)> tap) {
  event_taps_.push_back(std::move(tap));
}

void App::deliver(const std::string& event, const nlohmann::json& payload, const std::string& to) {
  for (const auto& tap : event_taps_) tap(event, payload);
  const auto deliveries = events_->deliveries(event, to);
  if (deliveries.empty()) return;
  // The payload is written once, however many listeners it reaches.
  const std::string payload_text = dump_wire_json(payload);
  const std::string event_text = nlohmann::json(event).dump();
  for (const auto& d : deliveries) {
    Window* w = window(d.webview_label);
    if (w == nullptr) continue;
    w->run_script("window.__LQ_BRIDGE__&&window.__LQ_BRIDGE__._cb(" + std::to_string(d.handler_id) +
                  ",{\"event\":" + event_text + ",\"id\":" + std::to_string(d.event_id) +
                  ",\"payload\":" + payload_text + "})");
  }
}

void App::on_window_created(std::function<void(Window&)> hook) {
  window_created_hooks_.push_back(std::move(hook));
}

void App::window_created(Window& window) {
  for (auto& hook : window_created_hooks_) hook(window);
}

void App::install_signal_handlers() {
  // A polite stop (logout, kill, Ctrl+C) ends like Quit: the exit hooks still run.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(
        signal,
        [](gpointer self) -> gboolean {
          static_cast<App*>(self)->request_exit(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

void App::on_exit(std::function<void(App&, int)> hook) { exit_hooks_.push_back(std::move(hook)); }

void App::request_exit(int code) {
  run_on_main([this, code] {
    if (exiting_.exchange(true)) return;
    exit_code_ = code;
    for (auto& hook : exit_hooks_) hook(*this, code);
    // The hooks may have taken holds; the last one released, on whatever thread, ends the loop.
    exit_holds_.when_free([this, code] {
      run_on_main([code] {
        log()->info("exiting with code {}", code);
        gtk_main_quit();
      });
    });
  });
}

void App::dispatch_window_event(Window& window, WindowEvent& event) {
  if (exiting_) return;
  for (auto& handler : window_event_handlers_) handler(*this, window, event);
}

bool App::defer_hidden_page(const std::string& label) {
  if (!starting_up_) return false;
  deferred_pages_.push_back(label);
  return true;
}

void App::page_painted(Window& window) {
  if (starting_up_ && window.is_visible()) release_deferred_pages();
}

void App::release_deferred_pages() {
  if (!starting_up_) return;
  starting_up_ = false;
  for (const auto& label : std::exchange(deferred_pages_, {})) {
    if (Window* w = window(label)) w->load_page();
  }
}

void App::on_loop_ready() {
  for (const WindowSpec& spec : context_.config.windows) {
    if (!spec.create) continue;
    if (auto created = create_window(spec); !created) {
      std::cerr << "Failed to setup app: " << created.error() << std::endl;
      std::exit(1);
    }
  }
  bool any_visible = false;
  for (Window* w : windows()) any_visible = any_visible || w->is_visible() || w->awaiting_page();
  if (!any_visible) {
    release_deferred_pages();
  } else {
    // Should the visible page never draw its UI, the others load all the same.
    g_timeout_add_seconds(
        kHiddenPagesWaitS,
        [](gpointer self) -> gboolean {
          static_cast<App*>(self)->release_deferred_pages();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  if (setup_) {
    if (auto done = setup_(*this); !done) {
      std::cerr << "Failed to setup app: " << done.error() << std::endl;
      std::exit(1);
    }
  }
}

int App::run() {
  run_on_main([this] { on_loop_ready(); });
  gtk_main();
  return exit_code_;
}

}  // namespace lumaquill::shell
