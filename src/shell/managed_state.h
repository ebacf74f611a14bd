// The managed-state store: one shared value per type, handed to the shell once and found by every
// command and worker afterwards. Values are never replaced or removed.
#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace vemra::shell {

class ManagedStore {
public:
  // False (and the store unchanged) when a value of this type is already managed.
  template <class T> bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    return values_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The managed value of this type, or null while there is none.
  template <class T> std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end())
      return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

} // namespace vemra::shell
