#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/files/fs_scope.h"

namespace lumaquill::shell {

// WebKitGTK's media player loads only http(s), file, blob and data URLs, never a custom scheme,
// so `<video>` and `<audio>` elements reach local files through this loopback HTTP server. It
// serves exactly what the asset protocol serves (the same scope, ranges, types and CORS for the
// app's origin), streamed from the descriptor the scope was judged on, on a thread of its own.
// Every URL carries a random token of this run, so no other local program can read through it;
// a request naming another host (DNS rebinding) or coming from another origin is refused.
class MediaServer {
 public:
  // Listens on 127.0.0.1 at a port the system chooses.
  static Result<std::unique_ptr<MediaServer>> start(platform::PathScope scope,
                                                    std::string allowed_origin);
  ~MediaServer();  // stops serving and joins the thread
  MediaServer(const MediaServer&) = delete;
  MediaServer& operator=(const MediaServer&) = delete;

  // "http://127.0.0.1:PORT/TOKEN/": a file's URL is this followed by its URI-encoded path.
  const std::string& base_url() const;

  struct Impl;

 private:
  explicit MediaServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// "http://127.0.0.1:PORT" of a base URL, the origin a page's policy names; empty for an empty URL.
std::string media_origin(std::string_view base_url);

// Whether a request's Host header names this server itself (127.0.0.1 at `port`).
bool media_host_allowed(std::string_view host, unsigned port);

// The asset path a media URL path names: what follows "/TOKEN", or nothing when the path does
// not start with the token.
std::optional<std::string_view> media_asset_path(std::string_view url_path, std::string_view token);

}  // namespace lumaquill::shell
