#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace lumaquill::shell {

// When a window made at start-up shows without its page's word that the UI is in place. A page
// that is getting on (it loads, fetches what it needs, reports its stages) is waited for however
// slow the machine makes it; one that has given no sign for `quiet` is stuck and shows what it
// has, as does any page once `longest` has passed since the wait began. Times are the caller's.
class ReadyWait {
 public:
  using Clock = std::chrono::steady_clock;

  ReadyWait(Clock::time_point start, std::chrono::milliseconds quiet,
            std::chrono::milliseconds longest)
      : start_(start), last_(start), quiet_(quiet), longest_(longest) {}

  // A sign of life: what it was, for the log, should the wait run out after it.
  void heard(Clock::time_point at, std::string_view what) {
    if (at > last_) last_ = at;
    last_sign_ = what;
  }
  // The moment the window shows unless more is heard.
  Clock::time_point due() const {
    const Clock::time_point silent = last_ + quiet_;
    const Clock::time_point cap = start_ + longest_;
    return silent < cap ? silent : cap;
  }
  bool over(Clock::time_point now) const { return now >= due(); }
  // Whether an end at `now` is the cap's rather than the page's silence.
  bool at_longest(Clock::time_point now) const { return now >= start_ + longest_; }
  const std::string& last_sign() const { return last_sign_; }

 private:
  Clock::time_point start_;
  Clock::time_point last_;
  std::chrono::milliseconds quiet_;
  std::chrono::milliseconds longest_;
  std::string last_sign_ = "the start";
};

}  // namespace lumaquill::shell
