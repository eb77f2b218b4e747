#pragma once

namespace lumaquill {

namespace platform {
enum class Environment;
}
namespace shell {
class App;
class Builder;
}  // namespace shell

// Loads the platform's backends for `environment` into the builder, then registers the managed
// state objects (some of which keep a backend), in their order.
void register_platform_and_state(shell::Builder& builder, platform::Environment environment);

// The process's one start-up sequence; returns the exit code when the event loop ends.
int run();

}  // namespace lumaquill
