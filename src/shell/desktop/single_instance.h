#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumaquill::shell {

class App;

// One running instance per user. The first process listens on a socket in a folder only its
// user can enter, and checks each caller's user id; a later process hands over its arguments
// and working folder there and ends.
class SingleInstance {
 public:
  using OnSecond = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;

  enum class Role { First, HandedOver };
  struct Claim {
    Role role = Role::First;
    std::unique_ptr<SingleInstance> listener;  // for the first process
    std::string error;                         // why the channel could not be set up
  };

  // Becomes the first instance, or hands over to the running one. A channel that cannot be
  // set up leaves this process running on its own (with `error` said).
  static Claim claim(const std::string& identifier, const std::vector<std::string>& args);
  ~SingleInstance();

  // Starts serving hand-overs on the main loop.
  void serve(App& app, OnSecond on_second);

  struct Impl;

 private:
  explicit SingleInstance(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The folder of the per-user channel: $XDG_RUNTIME_DIR/<identifier>, or a private folder in
// /tmp named after the user id when there is no runtime folder.
std::string single_instance_dir(const std::string& identifier);

}  // namespace lumaquill::shell
