#include "commands/app_state.h"

#include "ai/ai_extension_state.h"
#include "avatar/avatar_service.h"
#include "git/service/git_service.h"
#ifdef PELMOR_TEST_HOOKS
#include "commands/test_avatar_endpoints.h"
#endif

namespace pelmor {

AppState::AppState()
    : ai(std::make_shared<ai::AiExtensionState>()),
      git(std::make_shared<git::GitService>()),
#ifdef PELMOR_TEST_HOOKS
      // With the forge stand-in that the environment may name; the mode and the order are the
      // settings' once they are read.
      avatar(
          std::make_shared<avatar::AvatarService>(settings::AvatarProviderMode::libravatar, true,
                                                  avatar::standard_avatar_sources(commands::test_avatar_endpoints())))
#else
      avatar(std::make_shared<avatar::AvatarService>())
#endif
{
}

std::shared_ptr<settings::SettingsStore> AppState::settings() const { return git::shared_settings(git); }

}  // namespace pelmor
