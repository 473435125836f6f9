#pragma once
// The page command that opens a repository in a new window, which is a new instance of the program.

#include <cstddef>
#include <expected>
#include <string>

#include "ipc/command_registry.h"

namespace pelmor::commands {

// open_repo_in_new_window {path}: starts `pelmor open PATH`; null, or the text of why it could not.
std::expected<std::nullptr_t, std::string> open_repo_in_new_window(std::string path);

void register_coordinator_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
