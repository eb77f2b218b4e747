/*
 * Decides whether a URL may leave the application and hands URLs, folders and files to the
 * desktop. url_allowed splits the URL into scheme and rest, then tries both against the deny and
 * allow patterns; it starts nothing, and the open functions don't call it, so a caller must check
 * first. Opening runs xdg-open as a detached process, while revealing asks the file manager over
 * D-Bus and falls back to opening a folder. That D-Bus call is asynchronous: its state travels in
 * a heap object which the reply callback frees.
 */
#include "shell/desktop/opener.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <gio/gio.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>

#include "base/glib_ptr.h"
#include "base/test_env.h"
#include "platform/process/child_process.h"
#include "shell/web/web_process_environment.h"

extern char** environ;

namespace lumaquill::shell {
namespace {

// How long a file manager may take to answer before its folder is opened instead.
constexpr int kShowItemsTimeoutMs = 5000;

// `rest` points into the string given to split_scheme, so that string must outlive this value;
// `scheme` is a copy of its own.
struct SchemeAndRest {
  std::string scheme;  // lower case
  std::string_view rest;
};

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The scheme of RFC 3986: a letter, then letters, digits, "+", "-" or ".", then ":".
std::optional<SchemeAndRest> split_scheme(std::string_view url) {
  const size_t colon = url.find(':');
  // A colon at position 1 or later also proves the URL is not empty, which makes reading url[0]
  // valid here.
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return std::nullopt;
  SchemeAndRest out;
  // Stops at the first character a scheme can't hold, so "a/b:c" has no scheme although it
  // contains a colon. "HTTPS:" comes out as "https".
  for (char c : url.substr(0, colon)) {
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    out.scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  out.rest = url.substr(colon + 1);
  return out;
}

// For "//me@host:80/x" the authority is "me@host:80", the part after "@" is "host:80", and the
// host is "host". "///x" and "//:80" leave nothing and fail.
bool has_host(std::string_view rest) {
  if (!rest.starts_with("//")) return false;
  // With no delimiter the length is npos - 2, which is still far past the end, and substr cuts it
  // to what is there.
  std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.starts_with('[')) return authority.size() > 2;  // an IPv6 literal
  return !authority.substr(0, authority.find(':')).empty();
}

// The pattern goes through the same parser as the URL, so its scheme is lower-cased too. A pattern
// without a valid scheme matches nothing.
bool matches(const SchemeAndRest& url, std::string_view pattern) {
  const auto p = split_scheme(pattern);
  if (!p || p->scheme != url.scheme) return false;
  if (p->rest.starts_with("//") && !has_host(url.rest)) return false;
  const std::string glob(p->rest), rest(url.rest);
  return fnmatch(glob.c_str(), rest.c_str(), 0) == 0;
}

Result<void> append_line(const char* file, const nlohmann::json& entry) {
  // Paths may hold bytes that are not UTF-8; dump would throw on them, so they are replaced.
  const std::string line =
      entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Error{std::system_category().message(errno)};
  Result<void> written = Ok{};
  // One write, so that lines of concurrent launches do not interleave.
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    written = Error{std::system_category().message(errno)};
  }
  ::close(fd);
  return written;
}

// The desktop's opener starts programs that run on by themselves (a browser, a file manager):
// none of our ignored or blocked signals, descriptors or terminal session may carry over, nor
// the settings this process made for the engine's web processes.
Result<void> spawn_detached(const std::string& program, std::string target) {
  const auto path = platform::process::find_on_path(program);
  if (!path) return Error{"could not start " + program + ": not found on PATH"};
  return platform::process::launch_detached(*path, {std::move(target)},
                                            without_web_process_settings(environ));
}

// What must survive until the D-Bus reply. reveal_items_with_desktop allocates it and
// on_show_items takes ownership.
struct RevealCall {
  std::filesystem::path fallback;
  std::function<void(Result<void>)> done;
};

void on_show_items(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
  // No error is collected: a missing service, a refusal and a timeout all lead to the same folder
  // fallback.
  const GVariantPtr reply(
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr));
  if (reply) {
    call->done(Ok{});
    return;
  }
  call->done(open_folder_with_desktop(call->fallback));
}

}  // namespace

bool url_allowed(std::string_view url, const std::vector<std::string>& allow,
                 const std::vector<std::string>& deny) {
  for (char c : url) {
    // The cast matters where char is signed: byte 0xC3 would be -61 and count as a blank, refusing
    // any URL with UTF-8 text.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
  }
  const auto parsed = split_scheme(url);
  if (!parsed || parsed->rest.empty()) return false;
  // Deny goes first, so a URL on both lists is refused. An empty allow list refuses everything.
  for (const auto& d : deny) {
    if (matches(*parsed, d)) return false;
  }
  for (const auto& a : allow) {
    if (matches(*parsed, a)) return true;
  }
  return false;
}

std::string url_refusal(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

Result<void> open_url_with_desktop(const std::string& url) {
  if (const auto log = test_env("LQ_TEST_OPENER_LOG")) {
    return append_line(log->c_str(), {{"kind", "url"}, {"target", url}});
  }
  return spawn_detached("xdg-open", url);
}

Result<void> open_folder_with_desktop(const std::filesystem::path& folder) {
  if (const auto log = test_env("LQ_TEST_OPENER_LOG")) {
    return append_line(log->c_str(), {{"kind", "folder"}, {"target", folder.string()}});
  }
  return spawn_detached("xdg-open", folder.string());
}

void reveal_items_with_desktop(const std::vector<std::filesystem::path>& items,
                               std::function<void(Result<void>)> done) {
  // Must come before items.front() below. Here, in a test run and without a bus, `done` runs
  // before this function returns; otherwise it runs later from the main loop.
  if (items.empty()) {
    done(Ok{});
    return;
  }
  if (const auto log = test_env("LQ_TEST_OPENER_LOG")) {
    nlohmann::json targets = nlohmann::json::array();
    for (const auto& p : items) targets.push_back(p.string());
    done(append_line(log->c_str(), {{"kind", "reveal"}, {"target", targets}}));
    return;
  }
  const std::filesystem::path fallback = items.front().parent_path();
  const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) {
    done(open_folder_with_desktop(fallback));
    return;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& p : items) {
    // A path that can't become a URI is left out, and the others are still shown.
    if (const GCharPtr uri{g_filename_to_uri(p.c_str(), nullptr, nullptr)}) {
      g_variant_builder_add(&uris, "s", uri.get());
    }
  }
  g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kShowItemsTimeoutMs, nullptr, &on_show_items,
                         new RevealCall{fallback, std::move(done)});
}

}  // namespace lumaquill::shell
