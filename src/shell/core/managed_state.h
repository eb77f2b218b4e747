#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

namespace lumaquill::shell {

// One object per type, handed to command bodies and handlers by type. Registration happens
// before the event loop starts; lookups may come from any thread.
class ManagedState {
 public:
  // False (and nothing changes) when an object of this type is already registered.
  template <class T>
  bool manage(std::shared_ptr<T> object, std::string name) {
    std::lock_guard lock(mutex_);
    auto [it, inserted] =
        entries_.try_emplace(std::type_index(typeid(T)), Entry{std::move(object), std::move(name)});
    return inserted;
  }

  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(std::type_index(typeid(T)));
    if (it == entries_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second.object);
  }

 private:
  struct Entry {
    std::shared_ptr<void> object;
    std::string name;
  };
  mutable std::mutex mutex_;
  std::map<std::type_index, Entry> entries_;
};

}  // namespace lumaquill::shell
