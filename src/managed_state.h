#pragma once
// The shared objects registered once at start-up and handed to the commands that declare them.

#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace pelmor {

// A managed type names itself, as the command table names it:
//   struct AppState { static constexpr std::string_view managed_name = "AppState"; ... };
template <typename T>
concept managed_type = requires { { T::managed_name } -> std::convertible_to<std::string_view>; };

class ManagedState {
 public:
  template <managed_type T>
  void manage(std::shared_ptr<T> object) {
    objects_.insert_or_assign(std::type_index(typeid(T)), std::move(object));
  }

  template <managed_type T>
  T* find() const {
    auto found = objects_.find(std::type_index(typeid(T)));
    return found == objects_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

// How a command body takes a managed object.
template <managed_type T>
struct Managed {
  T& value;
};

}  // namespace pelmor
