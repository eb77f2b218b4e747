#pragma once

#include <sched.h>

#include <cstddef>
#include <optional>

namespace lumaquill::testing {

// Runs the calling thread (and the threads it starts) on the first `cpus` CPUs of its affinity
// mask for a test, and gives it back its mask after. `pinned()` is false when the mask holds
// fewer CPUs than asked for or cannot be read or set; the test then skips.
class ScopedAffinity {
 public:
  explicit ScopedAffinity(std::size_t cpus) {
    cpu_set_t saved;
    CPU_ZERO(&saved);
    if (::sched_getaffinity(0, sizeof saved, &saved) != 0) return;
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    std::size_t taken = 0;
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
      if (CPU_ISSET(cpu, &saved)) {
        CPU_SET(cpu, &narrowed);
        ++taken;
      }
    }
    if (taken < cpus || ::sched_setaffinity(0, sizeof narrowed, &narrowed) != 0) return;
    saved_ = saved;
  }
  ~ScopedAffinity() {
    if (saved_) ::sched_setaffinity(0, sizeof *saved_, &*saved_);
  }
  ScopedAffinity(const ScopedAffinity&) = delete;
  ScopedAffinity& operator=(const ScopedAffinity&) = delete;

  bool pinned() const { return saved_.has_value(); }

 private:
  std::optional<cpu_set_t> saved_;
};

}  // namespace lumaquill::testing
