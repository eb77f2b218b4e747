#pragma once

namespace lumaquill {

namespace shell {
class Builder;
}

// The three managed state objects, in their order.
void register_managed_state(shell::Builder& builder);

// The process's one start-up sequence; returns the exit code when the event loop ends.
int run();

}  // namespace lumaquill
