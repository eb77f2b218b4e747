/*
 * Gives a call its single answer: copies of a resolver share one Shared, and the first resolve or
 * reject through any of them sends the reply, including the reject that run_guarded adds after an
 * exception.
 */
#include "shell/bridge/invoke.h"

#include <atomic>
#include <exception>
#include <string>

#include "shell/core/logging.h"

namespace lumaquill::shell {

struct InvokeResolver::Shared {
  Reply reply;
  std::atomic<bool> answered{false};
};

InvokeResolver::InvokeResolver(Reply reply) : shared_(std::make_shared<Shared>()) {
  shared_->reply = std::move(reply);
}

void InvokeResolver::resolve(nlohmann::json value) const {
  // exchange sets the flag and returns its old value in one atomic step, so of two threads
  // answering at once only one sees false.
  if (!shared_->answered.exchange(true)) shared_->reply(true, std::move(value));
}

void InvokeResolver::reject(nlohmann::json error) const {
  if (!shared_->answered.exchange(true)) shared_->reply(false, std::move(error));
}

void run_guarded(std::string_view command, const InvokeResolver& resolver,
                 const std::function<void()>& work) {
  std::string what;
  try {
    work();
    return;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "an exception of unknown type";
  }
  logger("lumaquill::shell::invoke")->error("command {} failed: {}", command, what);
  // If `work` had answered before it threw, this reject is dropped and the first answer stands.
  resolver.reject("Command " + std::string(command) + " failed unexpectedly");
}

}  // namespace lumaquill::shell
