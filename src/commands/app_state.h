#pragma once
// The application's shared state, handed to the commands that take `state`. The services are only
// declared here, so that a command file pays for their headers only when it includes them to reach
// them.

#include <memory>
#include <string_view>

namespace pelmor::git {
class GitService;
}
namespace pelmor::ai {
struct AiExtensionState;
}
namespace pelmor::avatar {
class AvatarService;
}
namespace pelmor::settings {
class SettingsStore;
}

namespace pelmor {

// The services of the repository, avatar and AI subsystems, each with its own locking.
struct AppState {
  static constexpr std::string_view managed_name = "AppState";
  AppState();  // each service new
  std::shared_ptr<ai::AiExtensionState> ai;
  std::shared_ptr<git::GitService> git;
  std::shared_ptr<avatar::AvatarService> avatar;

  // The user's settings, whose store the repository service holds for the git program it follows:
  // reached through it, so that a service put in its place brings its own. The pointer keeps the
  // service alive.
  std::shared_ptr<settings::SettingsStore> settings() const;
};

}  // namespace pelmor
