/*
 * Carries a fetch through its stages on an HttpClient shared by the whole app. fetch checks the
 * configuration by hand, member by member, and has the client create a request; fetch_send and
 * fetch_read_body then start asynchronous work whose callbacks answer the call later. Request and
 * body ids are the only link between these calls, so they have to come in that order. Failures
 * travel as the text alternative of a variant and end as rejections.
 */
#include <algorithm>
#include <cctype>
#include <charconv>

#include "shell/app.h"
#include "shell/http_client.h"
#include "shell/plugins/core_plugins.h"
#include "shell/plugins/plugin_args.h"
#include "shell/test_env.h"
#include "shell/url_scope.h"

namespace lumaquill::shell {
namespace {

// Test hooks (honoured only in test runs, see test_env):
//   LQ_TEST_HTTP_TIMEOUT_MS=<ms>   the total time-out instead of 30 s
//   LQ_TEST_CA_FILE=<pem>          certificates trusted besides the system's, for a loopback
//                                  HTTPS server
//   LQ_TEST_MAKER_ORIGIN=<origin>  see url_patterns
HttpClient& client_of(App& app) {
  // Later calls have to reach the same client, because it is the one that knows the ids given out
  // earlier.
  if (auto existing = app.state().get<HttpClient>()) return *existing;
  HttpClient::Options options;
  if (auto ms = test_env("LQ_TEST_HTTP_TIMEOUT_MS")) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(ms->data(), ms->data() + ms->size(), value);
    // Trailing text, zero and overflow all leave the default: "250" is taken, "250x" is not.
    if (ec == std::errc{} && end == ms->data() + ms->size() && value > 0) {
      options.total_timeout_ms = value;
    }
  }
  // Without the variable the option stays empty, as it is by default.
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
  // Looked up on every call, unlike the client's own test settings, which are fixed once it
  // exists.
  if (auto origin = test_env("LQ_TEST_MAKER_ORIGIN")) patterns = with_origin(patterns, *origin);
  return patterns;
}

// Accepts a binary value or an array of numbers from 0 to 255: [72, 105] gives two bytes, while
// 256, -1 or 1.5 anywhere in the array refuses the whole of it. An empty array is an empty body,
// not a missing one.
std::optional<std::vector<std::uint8_t>> read_bytes(const nlohmann::json& v) {
  if (v.is_binary()) return std::vector<std::uint8_t>(v.get_binary().begin(), v.get_binary().end());
  if (!v.is_array()) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(v.size());
  for (const auto& b : v) {
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(b.get<std::uint64_t>()));
  }
  return out;
}

// {method, url, headers: [[name, value], ...], data, connectTimeout, maxRedirections}.
std::variant<HttpRequestConfig, std::string> read_config(const PluginCall& call) {
  const auto& args = call.args();
  const char* key = "clientConfig";
  // The object test comes first, since the lookups after it need an object.
  if (!args.is_object() || !args.contains(key) || !args[key].is_object()) {
    return plugin_arg_error(call.command, key, "missing required key");
  }
  const auto& c = args[key];
  // Gives every complaint below the same command and key, so only the reason differs.
  auto bad = [&](const char* what) { return plugin_arg_error(call.command, key, what); };
  HttpRequestConfig config;
  // The one required member; for the others, missing or null keeps the default of
  // HttpRequestConfig.
  if (!c.contains("url") || !c["url"].is_string()) return bad("expected a string `url`");
  config.url = c["url"].get<std::string>();
  if (c.contains("method") && !c["method"].is_null()) {
    if (!c["method"].is_string()) return bad("expected a string `method`");
    // Put in upper case because plan_redirect tells HEAD and POST apart by exact comparison.
    config.method = c["method"].get<std::string>();
    for (char& ch : config.method)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  if (c.contains("headers") && !c["headers"].is_null()) {
    const auto& h = c["headers"];
    if (!h.is_array()) return bad("expected `headers` as [[name, value], ...]");
    for (const auto& pair : h) {
      // The size is tested before the elements are read. One bad pair fails the whole
      // configuration rather than being dropped.
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return bad("expected `headers` as [[name, value], ...]");
      }
      config.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  if (c.contains("data") && !c["data"].is_null()) {
    // Missing and null data were ruled out above, so an empty optional here can only mean
    // malformed bytes.
    config.body = read_bytes(c["data"]);
    if (!config.body) return bad("expected `data` as bytes");
  }
  if (c.contains("connectTimeout") && !c["connectTimeout"].is_null()) {
    if (!c["connectTimeout"].is_number_unsigned()) return bad("expected `connectTimeout` in ms");
    // The minimum is taken in 64 bits before narrowing, so a huge value becomes 86,400,000 ms (one
    // day) instead of wrapping to a small one.
    config.connect_timeout_ms = static_cast<unsigned>(
        std::min<std::uint64_t>(c["connectTimeout"].get<std::uint64_t>(), 24u * 3600 * 1000));
  }
  if (c.contains("maxRedirections") && !c["maxRedirections"].is_null()) {
    if (!c["maxRedirections"].is_number_unsigned()) return bad("expected `maxRedirections`");
    // 500 becomes 100; 0 stays 0 and turns following off.
    config.max_redirections = static_cast<unsigned>(
        std::min<std::uint64_t>(c["maxRedirections"].get<std::uint64_t>(), 100));
  }
  // Taken from the call's access rights; a "patterns" member sent by the caller is not read.
  config.patterns = url_patterns(call);
  return config;
}

nlohmann::json headers_json(const HttpHeaders& headers) {
  // An explicit array, so that no headers gives [] and not null.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [name, value] : headers) out.push_back({name, value});
  return out;
}

}  // namespace

bool handle_http_plugin(PluginCall& call) {
  const std::string_view c = call.command;
  // Foreign commands are turned away before the client is created, and false leaves them
  // unanswered.
  if (c != "fetch" && c != "fetch_send" && c != "fetch_read_body" && c != "fetch_cancel" &&
      c != "fetch_cancel_body") {
    return false;
  }
  HttpClient& client = client_of(call.app);
  if (c == "fetch") {
    auto config = read_config(call);
    if (auto* error = std::get_if<std::string>(&config)) {
      call.resolver.reject(*error);
      return true;
    }
    // The configuration is moved out of the variant, which is safe to index here because the error
    // case has returned.
    auto created = client.create(std::get<HttpRequestConfig>(std::move(config)));
    if (auto* error = std::get_if<std::string>(&created)) {
      call.resolver.reject(*error);
    } else {
      call.resolver.resolve(std::get<std::uint64_t>(created));
    }
    return true;
  }

  // For fetch_send and fetch_cancel this is a request id, for the two body commands a body id;
  // both arrive under the same key.
  std::uint64_t rid = 0;
  if (!read_arg(call, "rid", rid)) return true;
  // The callbacks capture this copy by value, as they may run once `call` is gone. Copies share
  // one answered flag, so the call still gets a single reply.
  InvokeResolver resolver = call.resolver;
  if (c == "fetch_send") {
    client.send(rid, [resolver](std::variant<HttpResponseHead, std::string> result) {
      if (auto* error = std::get_if<std::string>(&result)) {
        resolver.reject(*error);
        return;
      }
      const auto& head = std::get<HttpResponseHead>(result);
      // "url" is the address after redirects, and "rid" is the new body id to read or cancel next.
      resolver.resolve({{"status", head.status},
                        {"statusText", head.status_text},
                        {"url", head.url},
                        {"headers", headers_json(head.headers)},
                        {"rid", head.body_rid}});
    });
  } else if (c == "fetch_read_body") {
    client.read_body(rid, [resolver](std::variant<std::vector<std::uint8_t>, std::string> result) {
      if (auto* error = std::get_if<std::string>(&result)) {
        resolver.reject(*error);
      } else {
        // Sent as a binary value rather than as an array of numbers.
        resolver.resolve(nlohmann::json::binary(std::get<std::vector<std::uint8_t>>(result)));
      }
    });
  } else if (c == "fetch_cancel") {
    // A send still waiting on this id is rejected through its own callback; null here answers only
    // the cancel.
    client.cancel(rid);
    resolver.resolve(nullptr);
  } else {
    // Only fetch_cancel_body is left at this point, given the check at the top.
    client.cancel_body(rid);
    resolver.resolve(nullptr);
  }
  return true;
}

}  // namespace lumaquill::shell
