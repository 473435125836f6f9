#include "commands/avatar_commands.h"

#include <memory>

#include "avatar/avatar_service.h"
#include "commands/app_state.h"

namespace pelmor::commands {

std::expected<std::optional<std::string>, std::string> fetch_avatar(std::string email, std::string repo_path,
                                                                    AppContext app) {
  auto state = app.state<AppState>();
  if (!state) return std::unexpected(std::move(state.error()));
  // A reference of its own: the look-up may outlast a service replaced meanwhile.
  const std::shared_ptr<avatar::AvatarService> avatars = state->get().avatar;
  return avatars->fetch(email, repo_path);
}

void register_avatar_commands(CommandRegistry& registry) { registry.add(bind_command("fetch_avatar", fetch_avatar)); }

}  // namespace pelmor::commands
