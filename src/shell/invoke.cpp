/*
 * Lets all copies of a resolver share one reply function, which runs for the first answer only.
 */
#include "shell/invoke.h"

#include <atomic>

namespace lumaquill::shell {

struct InvokeResolver::Shared {
  Reply reply;
  std::atomic<bool> answered{false};
};

InvokeResolver::InvokeResolver(Reply reply) : shared_(std::make_shared<Shared>()) {
  shared_->reply = std::move(reply);
}

void InvokeResolver::resolve(nlohmann::json value) const {
  // exchange sets the flag and returns its old value in one atomic step, so two racing answers
  // cannot both pass.
  if (!shared_->answered.exchange(true)) shared_->reply(true, std::move(value));
}

void InvokeResolver::reject(nlohmann::json error) const {
  if (!shared_->answered.exchange(true)) shared_->reply(false, std::move(error));
}

}  // namespace lumaquill::shell
