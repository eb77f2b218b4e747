#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace lumaquill::shell {

// Where a value stands in the walk: `depth` containers around it (0 for the walk's root), its
// member name in an object (null in an array and for the root), its place among its siblings.
struct JsonStep {
  std::size_t depth = 0;
  const std::string* key = nullptr;
  std::size_t index = 0;
};

// Visits `root` and everything in it in document order with a stack of its own, never by
// recursion, so that no value however deep (one made in memory: every parse is bounded) runs
// the thread out of stack. `enter(value, step)` comes before each value's contents and returns
// false to end the walk there; `leave(container)` after a container's last member. False when
// `enter` ended the walk.
template <class Enter, class Leave>
bool walk_json(const nlohmann::json& root, Enter&& enter, Leave&& leave) {
  struct Open {
    nlohmann::json::const_iterator at;
    nlohmann::json::const_iterator end;
    const nlohmann::json* container;
    std::size_t index;
  };
  std::vector<Open> open;
  const auto start = [&](const nlohmann::json& v) {
    if (v.is_structured()) open.push_back({v.cbegin(), v.cend(), &v, 0});
  };
  if (!enter(root, JsonStep{})) return false;
  start(root);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.at == top.end) {
      const nlohmann::json& done = *top.container;
      open.pop_back();
      leave(done);
      continue;
    }
    const nlohmann::json& v = *top.at;
    const JsonStep step{open.size(), top.container->is_object() ? &top.at.key() : nullptr,
                        top.index};
    ++top.at;
    ++top.index;
    if (!enter(v, step)) return false;
    start(v);
  }
  return true;
}

}  // namespace lumaquill::shell
