#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace lumaquill::platform {

// System-wide key combinations. Each registration carries who asked for it (`owner`, with the
// `handler` it named), handed back with every press and release of its combination.
class GlobalShortcuts {
 public:
  using Deliver =
      std::function<void(const std::string& owner, std::uint64_t handler, nlohmann::json payload)>;

  virtual ~GlobalShortcuts() = default;

  // All or nothing: on any refusal no accelerator of the list stays registered. The error
  // texts: "invalid accelerator {}", "shortcut {} is already registered" (this process holds
  // the combination, under any spelling), "{}: grabbed by another client", "{}: no key on this
  // keyboard".
  virtual Result<void> add(const std::vector<std::string>& accelerators, const std::string& owner,
                           std::uint64_t handler) = 0;
  // Accelerators not registered are passed over; an error only for malformed ones.
  virtual Result<void> remove(const std::vector<std::string>& accelerators) = 0;
  virtual void remove_all() = 0;
  // Whether this process holds the combination; an error for a malformed accelerator.
  virtual Result<bool> holds(const std::string& accelerator) const = 0;
};

}  // namespace lumaquill::platform
