#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/glib_ptr.h"
#include "base/result.h"
#include "platform/files/fs_scope.h"
#include "platform/platform_loader.h"
#include "shell/bridge/events.h"
#include "shell/bridge/invoke.h"
#include "shell/bridge/permissions.h"
#include "shell/bridge/plugin_registry.h"
#include "shell/core/app_paths.h"
#include "shell/core/async_runtime.h"
#include "shell/core/context.h"
#include "shell/core/exit_holds.h"
#include "shell/core/main_queue.h"
#include "shell/core/managed_state.h"
#include "shell/core/page_recovery.h"
#include "shell/core/window.h"
#include "shell/desktop/single_instance.h"
#include "shell/desktop/tray.h"

struct _WebKitWebContext;

namespace lumaquill::shell {

class MediaServer;

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused };

struct WindowEvent {
  WindowEventKind kind;
  // For CloseRequested: set to true to keep the window.
  bool prevent_close = false;
};

class App;
// A failure ends start-up.
using SetupHook = std::function<Result<void>(App&)>;
using WindowEventHandler = std::function<void(App&, Window&, WindowEvent&)>;
// A facility of the shell, initialised in the order it was installed, before the event loop.
// A failure ends start-up.
using FacilityInit = std::function<Result<void>(App&)>;

class Builder {
 public:
  Builder& facility(std::string name, FacilityInit init);
  template <class T>
  Builder& manage(std::shared_ptr<T> object, std::string name) {
    state_->manage<T>(std::move(object), std::move(name));
    return *this;
  }
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHandler handler);
  Builder& invoke_handler(InvokeHandler handler);
  // Makes this the one instance of the user's session; a later start hands over to it.
  Builder& single_instance(SingleInstance::OnSecond on_second);
  // The platform's backends; without one, the build loads them for its environment.
  Builder& platform(std::unique_ptr<platform::Platform> platform);

  // A build that did not fail: the application, or none when another instance runs and now
  // knows of this start.
  struct Built {
    std::unique_ptr<App> app;
    bool handed_over = false;
  };
  // Builds the application: the web context, then every facility in order.
  Result<Built> build(AppContext context);
  // An app without a display or web views, for running command bodies in tools and tests.
  std::unique_ptr<App> build_headless(AppContext context);

 private:
  friend class App;
  std::vector<std::pair<std::string, FacilityInit>> facilities_;
  std::shared_ptr<ManagedState> state_ = std::make_shared<ManagedState>();
  SetupHook setup_;
  std::vector<WindowEventHandler> window_event_handlers_;
  InvokeHandler invoke_handler_;
  std::optional<SingleInstance::OnSecond> on_second_instance_;
  std::unique_ptr<platform::Platform> platform_;
};

class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppContext& context() const { return context_; }
  const AppPaths& paths() const { return paths_; }
  ManagedState& state() { return *state_; }
  EventHub& events() { return *events_; }
  PluginRegistry& plugins() { return plugins_; }
  const RuntimeAuthority& authority() const { return *authority_; }
  // Every platform backend (monitors, capture, clipboard, ...), chosen by the loader.
  platform::Platform& platform() { return *platform_; }
  // The per-run secret every bridge call carries, so only our bootstrap can call.
  const std::string& invoke_key() const { return invoke_key_; }
  // The loopback media server's origin ("http://127.0.0.1:PORT"), or "" when it could not start.
  const std::string& media_origin() const;
  // Where the media elements of a window's page load local files ("http://127.0.0.1:PORT/TOKEN/",
  // a token of that window's own, held to what it may read), or "" when it may read no file or
  // the server could not start (they fall back to the asset protocol).
  std::string media_base_for(std::string_view label);
  // What a window's pages may read of local files, by every road (the fs plugin, the asset
  // protocol, the media server): its grant of `plugin:fs|read_file`; nothing without one.
  std::optional<platform::PathScope> file_reads(std::string_view label) const;
  // The window whose web view is `view`.
  Window* window_for_view(const void* view);
  // The web view of some living window whose page is up (a new view relates to it to share
  // its web process), or null when there is none.
  _WebKitWebView* any_web_view() const;
  // The multi-thread runtime of the asynchronous commands, created on first use.
  AsyncRuntime& runtime();
  // Workers of their own for long child-process jobs (FFmpeg), so that however many wait,
  // the asynchronous commands (a recording's stop) still find a free worker. Created on first
  // use.
  AsyncRuntime& job_runtime();

  Window* window(std::string_view label);
  std::vector<Window*> windows();
  // Creates a window with a web view; an error when the label exists.
  Result<Window*> create_window(WindowSpec spec);
  void forget_window(Window* window);  // called as a window is destroyed
  // Called by each window whose page's web process ended. Once every window sharing that
  // process has told, the pages load again, unless the process keeps ending.
  void page_lost(Window& window, PageLossReason reason);
  // Start-up lasts until a visible window's page has drawn its UI, or a timer ends it.
  bool starting_up() const { return starting_up_; }
  // Start-up: true (and the window's page is kept back) while no visible window's page has
  // drawn its UI; the first that has releases the kept pages, or a timer does.
  bool defer_hidden_page(const std::string& label);
  void page_painted(Window& window);

  // Any thread: runs `work` on the main thread.
  void run_on_main(std::function<void()> work);
  // Any thread: runs `work` on the main thread once `delay` has passed (not at all once the
  // program is ending).
  void run_on_main_after(std::chrono::milliseconds delay, std::function<void()> work);
  // Any thread: an event with a payload to every listener of every web view.
  void emit_all(const std::string& event, const nlohmann::json& payload);
  // Any thread: an event to the listeners of one window (and those listening to it).
  void emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload);
  // Sees every event of emit_all and emit_to on the main thread, in the order they were sent,
  // before (and whether or not) any web view listens. Add taps before the loop runs.
  void tap_events(std::function<void(const std::string& event, const nlohmann::json& payload)> tap);
  // Any thread: calls the page function registered as `callback_id` (__LQ_BRIDGE__.callback)
  // in the window `label` with `payload`; nothing happens when that window is gone.
  void call_back(const std::string& label, std::uint64_t callback_id,
                 const nlohmann::json& payload);

  // The one way out of the process. Hooks run on the main thread in registration order
  // (window-state saving, finishing work in progress), then the loop ends with `code` once no
  // exit hold is left. A later request changes nothing.
  void request_exit(int code);
  void on_exit(std::function<void(App&, int code)> hook);
  // Any thread: keeps the loop running after an exit request until the handle (and every copy)
  // is released, on any thread. Exit hooks take one for work they finish asynchronously.
  ExitHolds::Hold hold_exit() { return exit_holds_.hold(); }

  // Runs the event loop on the calling (main) thread; returns the exit code.
  int run();

  // Hooks run for each window as it is created, before it is first shown.
  void on_window_created(std::function<void(Window&)> hook);
  void window_created(Window& window);
  void set_tray(std::unique_ptr<Tray> tray) { tray_ = std::move(tray); }
  Tray* tray() { return tray_.get(); }

  // Internal wiring for windows and protocols.
  void dispatch_window_event(Window& window, WindowEvent& event);
  const InvokeHandler& invoke_handler() const { return invoke_handler_; }
  void* web_context() const { return web_context_.get(); }

 private:
  friend class Builder;
  App(AppContext context, Builder& builder);
  void init_web_context();
  void deliver(const std::string& event, const nlohmann::json& payload, const std::string& to);
  void on_loop_ready();
  void release_deferred_pages();
  void install_signal_handlers();
  void recover_pages();

  AppContext context_;
  AppPaths paths_;
  std::shared_ptr<ManagedState> state_;
  std::unique_ptr<EventHub> events_;
  SetupHook setup_;
  std::vector<WindowEventHandler> window_event_handlers_;
  InvokeHandler invoke_handler_;
  std::vector<std::function<void(App&, int)>> exit_hooks_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  PageRecovery page_recovery_;
  MainQueue main_queue_;
  ExitHolds exit_holds_;
  std::vector<std::function<void(const std::string&, const nlohmann::json&)>> event_taps_;
  PluginRegistry plugins_;
  std::unique_ptr<RuntimeAuthority> authority_;
  std::unique_ptr<platform::Platform> platform_;
  std::string invoke_key_;
  std::vector<std::function<void(Window&)>> window_created_hooks_;
  std::unique_ptr<Tray> tray_;
  std::unique_ptr<SingleInstance> single_instance_;
  std::once_flag runtime_once_;
  std::unique_ptr<AsyncRuntime> runtime_;
  std::once_flag job_runtime_once_;
  std::unique_ptr<AsyncRuntime> job_runtime_;
  GObjectPtr<_WebKitWebContext> web_context_;
  std::unique_ptr<MediaServer> media_server_;
  std::atomic<bool> exiting_{false};
  bool starting_up_ = true;
  std::vector<std::string> deferred_pages_;
  int exit_code_ = 0;
};

}  // namespace lumaquill::shell
