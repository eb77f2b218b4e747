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
  using json = nlohmann::json;
  // The containers' own iterators: json's iterator asks the type at every step.
  struct Open {
    const json* container;
    bool array;
    json::array_t::const_iterator element, elements_end;
    json::object_t::const_iterator member, members_end;
    std::size_t index = 0;
  };
  std::vector<Open> open;
  const auto start = [&](const json& v) {
    if (v.is_array()) {
      const auto& a = v.get_ref<const json::array_t&>();
      open.push_back({&v, true, a.begin(), a.end(), {}, {}});
    } else if (v.is_object()) {
      const auto& o = v.get_ref<const json::object_t&>();
      open.push_back({&v, false, {}, {}, o.begin(), o.end()});
    }
  };
  if (!enter(root, JsonStep{})) return false;
  start(root);
  while (!open.empty()) {
    Open& top = open.back();
    const json* v = nullptr;
    JsonStep step{open.size(), nullptr, top.index};
    if (top.array) {
      if (top.element != top.elements_end) v = &*top.element++;
    } else if (top.member != top.members_end) {
      step.key = &top.member->first;
      v = &top.member->second;
      ++top.member;
    }
    if (v == nullptr) {
      const json& done = *top.container;
      open.pop_back();
      leave(done);
      continue;
    }
    ++top.index;
    if (!enter(*v, step)) return false;
    start(*v);
  }
  return true;
}

}  // namespace lumaquill::shell
