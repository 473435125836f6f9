#pragma once
// The shared objects registered once at start-up and handed to the commands that declare them.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <typeindex>
#include <unordered_map>

namespace pelmor {

// A managed type names itself, as the command table names it:
//   struct AppState { static constexpr std::string_view managed_name = "AppState"; ... };
template <typename T>
concept managed_type = requires {
  { T::managed_name } -> std::convertible_to<std::string_view>;
};

class ManagedState {
 public:
  // Each type is managed once; a second registration is a programming error and ends the process.
  template <managed_type T>
  void manage(std::shared_ptr<T> object) {
    if (!objects_.try_emplace(std::type_index(typeid(T)), std::move(object)).second) {
      fail("is already being managed", T::managed_name);
    }
  }

  template <managed_type T>
  T* find() const {
    auto found = objects_.find(std::type_index(typeid(T)));
    return found == objects_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

  // A type that was never registered is a programming error and ends the process.
  template <managed_type T>
  T& get() const {
    T* object = find<T>();
    if (object == nullptr) fail("was requested before it was managed", T::managed_name);
    return *object;
  }

 private:
  [[noreturn]] static void fail(const char* what, std::string_view name) {
    std::fprintf(stderr, "pelmor: state %.*s %s\n", static_cast<int>(name.size()), name.data(), what);
    std::abort();
  }

  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

// How a command body takes a managed object.
template <managed_type T>
struct Managed {
  T& value;
};

}  // namespace pelmor
