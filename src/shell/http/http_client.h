#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"

namespace lumaquill::shell {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequestConfig {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;
  std::optional<std::vector<std::uint8_t>> body;
  std::optional<unsigned> connect_timeout_ms;  // until the connection (and TLS) is up
  unsigned max_redirections = 10;
  std::vector<std::string> patterns;  // the URL scope: the first URL and every redirect hop
};

struct HttpResponseHead {
  int status = 0;
  std::string status_text;
  std::string url;  // after the redirects
  HttpHeaders headers;
  std::uint64_t body_rid = 0;
};

// Requests through libsoup, asynchronous on the main loop: nothing here blocks it (name lookup,
// connecting, TLS and reading all run as GIO asynchronous operations). Every method must be
// called on the main thread, and every callback runs there, exactly once.
//
// A request is created (and checked against its scope), then sent; sending answers with the
// response head and a body id; the body is then read whole. Redirects are followed here, not
// by libsoup, so that every hop meets the scope. A total time-out covers everything from
// sending to the end of the body; after it the request is dropped.
class HttpClient {
 public:
  struct Options {
    unsigned total_timeout_ms = 30000;
    std::string user_agent;
    // A PEM file of certificates trusted in addition to the system's (test runs only).
    std::string extra_ca_file;
    std::size_t max_body_bytes = 64u << 20;
  };
  using HeadDone = std::function<void(Result<HttpResponseHead>)>;
  using BodyDone = std::function<void(Result<std::vector<std::uint8_t>>)>;

  explicit HttpClient(Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The request id, or an error text (a URL outside the scope, a malformed method or header).
  Result<std::uint64_t> create(HttpRequestConfig config);
  void send(std::uint64_t rid, HeadDone done);
  // The whole body; one more read after it gives an empty chunk (the end), later ones fail.
  void read_body(std::uint64_t body_rid, BodyDone done);
  // A pending send or read then fails with "request canceled".
  void cancel(std::uint64_t rid);
  void cancel_body(std::uint64_t body_rid);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace lumaquill::shell
