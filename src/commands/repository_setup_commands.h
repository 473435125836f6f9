#pragma once
// The commands run when the user points the program at a folder: whether it is a repository the
// program can open, the name its description gives it, and turning a folder into a new repository.
// All three run on the main thread.

#include <expected>
#include <optional>
#include <string>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

// Asks the backend that serves reads; the path goes to it as given.
std::expected<git::OperationResult, std::string> validate_repo_path(std::string repo_path, Managed<AppState> state);

// The name the repository's `description` file gives it, or null; never fails.
std::expected<std::optional<std::string>, std::string> get_repo_display_name(std::string repo_path);

// git init in the folder, made when missing.
std::expected<git::OperationResult, std::string> init_repo(std::string repo_path);

void register_repository_setup_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
