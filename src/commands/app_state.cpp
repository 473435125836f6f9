#include "commands/app_state.h"

#include "ai/ai_extension_state.h"
#include "avatar/avatar_service.h"
#include "git/service/git_service.h"

namespace pelmor {

AppState::AppState()
    : ai(std::make_shared<ai::AiExtensionState>()),
      git(std::make_shared<git::GitService>()),
      avatar(std::make_shared<avatar::AvatarService>()) {}

}  // namespace pelmor
