#pragma once
// The commands run when the user points the program at a folder: whether it is a repository the
// program can open, the name its description gives it, and turning a folder into a new repository.
// All three run on the main thread.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

// Asks the backend that serves reads; the path goes to it as given.
std::expected<git::OperationResult, std::string> validate_repo_path(std::string repo_path, Managed<AppState> state);

// The trimmed text of the repository's `description` file, or nothing when there is none, it is
// blank, it is Git's default text, or anything on the way cannot be read. Never fails.
std::expected<std::optional<std::string>, std::string> get_repo_display_name(std::string repo_path);

// Creates the folder (with its parents) when missing and runs `git init -b main` there, or plain
// `git init` when the installed git refuses that. A folder that already has `.git` is left alone
// and reported as initialised. The path is trimmed and otherwise used as given.
std::expected<git::OperationResult, std::string> init_repo(std::string repo_path);

void register_repository_setup_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
