#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/result.h"

namespace lumaquill::shell {

class App;

// A JSON-lines channel on a Unix socket through which end-to-end tests look at and steer the
// running program: one request object a line ({"id", "cmd", ...}), one answer a line
// ({"id", "ok", ...} or {"id", "ok": false, "error"}). Enabled only when LQ_TEST_CONTROL names
// the socket path; the socket is made accessible to its owner only.
class TestControl {
 public:
  using Reply = std::function<void(nlohmann::json answer)>;
  using Handler = std::function<void(App&, const nlohmann::json& request, Reply reply)>;

  // No channel (a null pointer) when the environment does not ask for it.
  static Result<std::unique_ptr<TestControl>> start_from_environment(App& app);
  ~TestControl();

  // Further commands (tray events, facility queries) are added by their owners.
  void add(std::string command, Handler handler);

  struct Impl;

 private:
  explicit TestControl(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumaquill::shell
