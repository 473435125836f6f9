#pragma once
// The application's shared state, handed to the commands that take `state`.

#include <memory>
#include <string_view>

#include "ai/ai_extension_state.h"
#include "avatar/avatar_service.h"
#include "git/service/git_service.h"

namespace pelmor {

// The services of the repository, avatar and AI subsystems, each with its own locking.
struct AppState {
  static constexpr std::string_view managed_name = "AppState";
  std::shared_ptr<ai::AiExtensionState> ai = std::make_shared<ai::AiExtensionState>();
  std::shared_ptr<git::GitService> git = std::make_shared<git::GitService>();
  std::shared_ptr<avatar::AvatarService> avatar = std::make_shared<avatar::AvatarService>();
};

}  // namespace pelmor
