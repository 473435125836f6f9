#pragma once
// The commands that show a change in the user's own diff tool: the configured tool's name, and a
// working-tree or commit change opened in it. They run on the main thread; the tool itself is
// started and not waited for.

#include <expected>
#include <optional>
#include <string>

#include "app_state.h"
#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<std::optional<std::string>, std::string> get_repo_diff_tool(git::RepoRequest request,
                                                                          Managed<AppState> state);
std::expected<git::OperationResult, std::string> open_working_tree_diff(git::DiffRequest request,
                                                                        Managed<AppState> state);
std::expected<git::OperationResult, std::string> open_external_diff(git::ExternalDiffRequest request,
                                                                    Managed<AppState> state);

void register_diff_tool_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
