#pragma once
// The options of the user's global Git configuration that the settings window shows: a getter and
// a setter for each, all on the main thread, each call a `git config --global` run of its own. The
// setters of options with a fixed list refuse any other value before git runs; a blank value
// clears the option, except for core.fileMode, which is always true or false.

#include <expected>
#include <optional>
#include <string>

#include "git/records/operation_results.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> set_global_file_mode(bool file_mode);
// True for "true" in any letter case, false for any other value, null when not set.
std::expected<std::optional<bool>, std::string> get_global_file_mode();

void register_global_git_config_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
