#pragma once
// The programs the settings window chooses: the Git program this program runs, the GPG program,
// the diff and merge tool and the default branch name of the global Git configuration, and the
// terminal choices offered. All run on the main thread.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"
#include "settings/settings.h"
#include "terminal/terminal_options.h"

namespace pelmor::commands {

// Stores the cleaned path (a blank one clears it) once it names something on disk that is not a
// folder; git runs it from then on. Nothing is stored when it is refused.
std::expected<settings::Settings, std::string> set_git_executable_path(std::string git_executable_path,
                                                                       Managed<AppState> state);
std::expected<std::string, std::string> get_active_git_executable_path();
std::expected<std::string, std::string> get_active_git_version();

std::expected<git::OperationResult, std::string> set_global_gpg_program(std::string gpg_program);
std::expected<std::optional<std::string>, std::string> get_global_gpg_program();

// `tool_path` is read for the page's sake and changes nothing.
std::expected<git::OperationResult, std::string> set_global_diff_tool(git::ExternalDiffTool tool,
                                                                      std::optional<std::string> tool_path);
std::expected<git::ExternalDiffTool, std::string> get_global_diff_tool();
// Always null: no tool's path is kept. Runs nothing.
std::expected<std::nullptr_t, std::string> get_global_diff_tool_path(git::ExternalDiffTool tool);
// The sentence that says `tool` is not installed here, or null when it can be started (or cannot be
// told): the settings window says it when the tool is chosen.
std::expected<std::optional<std::string>, std::string> get_diff_tool_problem(git::ExternalDiffTool tool);

std::expected<git::OperationResult, std::string> set_global_default_branch(std::string default_branch);
std::expected<std::optional<std::string>, std::string> get_global_default_branch();

std::expected<std::vector<terminal::LinuxTerminalOption>, std::string> get_linux_terminal_options();

void register_program_choice_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
