/*
 * Serves the fetch commands by passing them to one HttpClient kept in the app's state. A request
 * takes three calls: fetch reads the configuration, adds the URL patterns and answers with a
 * request id; fetch_send takes that id and answers with the response head and a body id;
 * fetch_read_body takes the body id and answers with the bytes. The two cancel commands take the
 * id of the stage they end. Errors from the client reach the caller as rejections.
 */
#include <algorithm>
#include <cctype>
#include <charconv>

#include "base/test_env.h"
#include "shell/bridge/core_plugins.h"
#include "shell/bridge/plugin_args.h"
#include "shell/core/app.h"
#include "shell/http/http_client.h"
#include "shell/http/url_scope.h"

namespace lumaquill::shell {
namespace {

// Test hooks (honoured only in test runs, see test_env):
//   LQ_TEST_HTTP_TIMEOUT_MS=<ms>   the total time-out instead of 30 s
//   LQ_TEST_CA_FILE=<pem>          certificates trusted besides the system's, for a loopback
//                                  HTTPS server
//   LQ_TEST_MAKER_ORIGIN=<origin>  see url_patterns
HttpClient& client_of(App& app) {
  // Created on first use and then shared, so an id handed out by one call is still known to the
  // next. The time-out and certificate variables are therefore read once, when the client is made.
  if (auto existing = app.state().get<HttpClient>()) return *existing;
  HttpClient::Options options;
  if (auto ms = test_env("LQ_TEST_HTTP_TIMEOUT_MS")) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(ms->data(), ms->data() + ms->size(), value);
    // The whole text has to be a positive number: "500" gives 500 ms, while "500ms", "0" or a
    // number too large for unsigned leaves the default.
    if (ec == std::errc{} && end == ms->data() + ms->size() && value > 0) {
      options.total_timeout_ms = value;
    }
  }
  options.extra_ca_file = test_env("LQ_TEST_CA_FILE").value_or("");
  const auto& package = app.context().package_info;
  options.user_agent = package.name + "/" + package.version.text();
  app.state().manage(std::make_shared<HttpClient>(std::move(options)),
                     "lumaquill::shell::HttpClient");
  return *app.state().get<HttpClient>();
}

// The call's URL patterns. In test runs LQ_TEST_MAKER_ORIGIN stands in for the maker's origin,
// which is otherwise fixed when the program is built.
std::vector<std::string> url_patterns(const PluginCall& call) {
  auto patterns = call.access.allowed("url");
  if (auto origin = test_env("LQ_TEST_MAKER_ORIGIN")) patterns = with_origin(patterns, *origin);
  return patterns;
}

// [[name, value], ...]
Result<HttpHeaders> read_headers(const nlohmann::json& value) {
  if (!is_sequence(value)) return Error{invalid_type(value, "a sequence")};
  // A list of pairs rather than a map, so repeated header names and their order survive.
  HttpHeaders out;
  auto read = for_each_element(value, [&](const nlohmann::json& pair, std::size_t) -> Result<void> {
    auto both = read_text_list(pair);
    if (!both) return Error{std::move(both).error()};
    // Checked before the two elements are moved out below, which index 0 and 1 without a check of
    // their own.
    if (both->size() != 2) {
      return Error{"invalid length " + std::to_string(both->size()) +
                   ", expected a tuple of size 2"};
    }
    out.emplace_back(std::move((*both)[0]), std::move((*both)[1]));
    return Ok{};
  });
  if (!read) return Error{std::move(read).error()};
  return out;
}

// {method?, url, headers?, data?, connectTimeout? (ms), maxRedirections?}.
Result<HttpRequestConfig> read_config(const nlohmann::json& value) {
  HttpRequestConfig config;
  // Read as 64 bits and clamped below, so that 4294967297 does not wrap to 1 when it is narrowed
  // to unsigned.
  std::optional<std::uint64_t> connect_timeout, max_redirections;
  MemberReader members(value);
  members.keep("method", config.method)
      .read("url", config.url)
      .keep("headers", config.headers, read_headers)
      .read("data", config.body)
      .read("connectTimeout", connect_timeout)
      .read("maxRedirections", max_redirections);
  // The chained reads are checked once, here; nothing below works on a configuration that failed
  // to read.
  if (auto read = members.result(); !read) return Error{std::move(read).error()};
  // plan_redirect compares with upper-case "HEAD" and "POST". The cast to unsigned char is needed
  // because toupper is undefined for negative values.
  for (char& ch : config.method) {
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  // Capped at one day (86,400,000 ms); without the member the time-out stays unset.
  if (connect_timeout) {
    config.connect_timeout_ms =
        static_cast<unsigned>(std::min<std::uint64_t>(*connect_timeout, 24u * 3600 * 1000));
  }
  // Capped at 100. A 0 is kept and means that a redirect response is itself the answer.
  if (max_redirections) {
    config.max_redirections =
        static_cast<unsigned>(std::min<std::uint64_t>(*max_redirections, 100));
  }
  return config;
}

nlohmann::json headers_json(const HttpHeaders& headers) {
  // Starting from an array makes a response without headers give [] and not null.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, value] : headers) out.push_back({name, value});
  return out;
}

}  // namespace

bool handle_http_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  // Checked before client_of, so a foreign command does not create the client. False leaves the
  // call unanswered; true means it was taken, even when it ended in a rejection.
  if (c != "fetch" && c != "fetch_send" && c != "fetch_read_body" && c != "fetch_cancel" &&
      c != "fetch_cancel_body") {
    return false;
  }
  HttpClient& client = client_of(call.app);
  if (c == "fetch") {
    HttpRequestConfig config;
    if (!read_arg(call, "clientConfig", config, read_config)) return true;
    // The scope comes from the call's access rights, not from the configuration the caller sent.
    config.patterns = url_patterns(call);
    auto created = client.create(std::move(config));
    if (!created) {
      call.resolver.reject(created.error());
    } else {
      call.resolver.resolve(*created);
    }
    return true;
  }

  std::uint64_t rid = 0;
  if (!read_arg(call, "rid", rid)) return true;
  // Copied into the callbacks, which may run after this function has returned.
  InvokeResolver resolver = call.resolver;
  if (c == "fetch_send") {
    client.send(rid, [resolver](Result<HttpResponseHead> result) {
      if (!result) {
        resolver.reject(result.error());
        return;
      }
      const auto& head = *result;
      // The "rid" in this answer is the body id for fetch_read_body and fetch_cancel_body, not the
      // request id that was sent.
      resolver.resolve({{"status", head.status},
                        {"statusText", head.status_text},
                        {"url", head.url},
                        {"headers", headers_json(head.headers)},
                        {"rid", head.body_rid}});
    });
  } else if (c == "fetch_read_body") {
    client.read_body(rid, [resolver](Result<std::vector<std::uint8_t>> result) {
      if (!result) {
        resolver.reject(result.error());
      } else {
        resolver.resolve(nlohmann::json::binary(*std::move(result)));
      }
    });
  } else if (c == "fetch_cancel") {
    // Answers only the cancel call; a pending fetch_send fails through its own resolver.
    client.cancel(rid);
    resolver.resolve(nullptr);
  } else {
    client.cancel_body(rid);
    resolver.resolve(nullptr);
  }
  return true;
}

}  // namespace lumaquill::shell
