#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/files/fs_scope.h"

namespace lumaquill::shell {

// WebKitGTK's media player loads only http(s), file, blob and data URLs, never a custom scheme,
// so `<video>` and `<audio>` elements reach local files through this loopback HTTP server. It
// serves exactly what the asset protocol serves (the same scope, ranges, types and CORS for the
// app's origin), streamed from the descriptor the scope was judged on, on a thread of its own.
// Every URL carries a random token, one per window, which stands for what that window may
// read: no other local program, and no window beyond its own grant, can read through it. A
// request naming another host (DNS rebinding) or coming from another origin is refused.
// Connections are bounded: those beyond the bound are closed at once, and one that moves no
// byte for the stall limit (an idle keep-alive, a reader that stopped reading) is closed.
class MediaServer {
 public:
  struct Limits {
    std::size_t connections = 32;
    std::chrono::seconds stall{60};
  };

  // Listens on 127.0.0.1 at a port the system chooses.
  static Result<std::unique_ptr<MediaServer>> start(platform::PathScope scope,
                                                    std::string allowed_origin);
  static Result<std::unique_ptr<MediaServer>> start(platform::PathScope scope,
                                                    std::string allowed_origin, Limits limits);
  ~MediaServer();  // stops serving and joins the thread
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:PORT/TOKEN/" for one window, whose reads the server holds to `reads` as
  // well as to its own scope: a file's URL is this followed by its URI-encoded path. A window
  // given a new base loses its old one.
  std::string grant(std::string_view window, platform::PathScope reads);
  // The window's base serves nothing from now on.
  void revoke(std::string_view window);
  // "http://127.0.0.1:PORT", the origin a page's policy names.
  const std::string& origin() const;

  struct Impl;

 private:
  explicit MediaServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Whether a request's Host header names this server itself (127.0.0.1 at `port`).
bool media_host_allowed(std::string_view host, unsigned port);

// A decoded media URL path split into its token and the asset path after it ("/TOKEN/rest"
// gives "TOKEN" and "/rest"); nothing when it is not of that form.
struct MediaTarget {
  std::string_view token;
  std::string_view asset_path;
};
std::optional<MediaTarget> split_media_path(std::string_view url_path);

}  // namespace lumaquill::shell
