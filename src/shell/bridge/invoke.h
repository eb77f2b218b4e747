#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumaquill::shell {

class App;

// One command call from a web view.
struct InvokeRequest {
  std::string command;
  std::string window_label;  // the calling view's window
  nlohmann::json args;       // the JSON object of arguments ({} when the body was raw bytes)
  std::vector<std::uint8_t> raw_body;
  bool raw = false;  // the body was raw bytes, not JSON
  std::vector<std::pair<std::string, std::string>> headers;
};

// Answers one call exactly once, from any thread; a second answer is ignored.
class InvokeResolver {
 public:
  using Reply = std::function<void(bool ok, nlohmann::json value)>;
  explicit InvokeResolver(Reply reply);
  void resolve(nlohmann::json value) const;
  void reject(nlohmann::json error) const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// Runs `work`, which answers one call of `command`. An exception that escapes it is logged and
// the call rejected with a plain text, so that no call can end the program; the exception's own
// text, a library's wording, does not reach the page.
void run_guarded(std::string_view command, const InvokeResolver& resolver,
                 const std::function<void()>& work);

// The core's command handler: false when it does not know the name (and then it leaves the
// request untouched). It may move the request into a task.
using InvokeHandler = std::function<bool(App&, InvokeRequest&&, InvokeResolver)>;

}  // namespace lumaquill::shell
