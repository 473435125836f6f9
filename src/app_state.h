#pragma once
// The application's shared state, handed to the commands that take `state`.

#include <string_view>

namespace pelmor {

// Holds the services of the repository, avatar and AI subsystems as they are built.
struct AppState {
  static constexpr std::string_view managed_name = "AppState";
};

}  // namespace pelmor
