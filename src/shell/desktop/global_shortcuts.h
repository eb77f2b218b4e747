#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace lumaquill::shell {

// System-wide key combinations on X11: passive grabs of the key on the root window of GDK's
// display, serviced by GDK's event loop on the main thread. Every method must be called there.
class GlobalShortcuts {
 public:
  // Hands one press or release to the page callback `handler` of window `label`.
  using Deliver =
      std::function<void(const std::string& label, std::uint64_t handler, nlohmann::json payload)>;

  // An error text when the display is not an X11 one.
  static Result<std::unique_ptr<GlobalShortcuts>> create(Deliver deliver);
  ~GlobalShortcuts();
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

  // All or nothing: on any refusal no accelerator of the list stays registered. The error
  // texts: "invalid accelerator {}", "shortcut {} is already registered" (this process holds
  // the combination, under any spelling), "{}: grabbed by another client", "{}: no key on this
  // keyboard".
  Result<void> add(const std::vector<std::string>& accelerators, const std::string& label,
                   std::uint64_t handler);
  // Accelerators not registered are passed over; an error only for malformed ones.
  Result<void> remove(const std::vector<std::string>& accelerators);
  void remove_all();
  // Whether this process holds the combination; an error for a malformed accelerator.
  Result<bool> holds(const std::string& accelerator) const;

  struct Impl;

 private:
  explicit GlobalShortcuts(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumaquill::shell
