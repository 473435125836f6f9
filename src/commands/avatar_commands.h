#pragma once
// The avatar of a commit author for the history view, on the task pool: a data URL, or null when
// no allowed source has one. A look-up never fails.

#include <expected>
#include <optional>
#include <string>

#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<std::optional<std::string>, std::string> fetch_avatar(std::string email, std::string repo_path,
                                                                    AppContext app);

void register_avatar_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
