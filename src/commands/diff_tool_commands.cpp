/*
 * Forwards the diff-tool commands to the Git service held in the managed state, with no checks of
 * its own. Each handler passes its request on unchanged and converts a service error to text, so
 * the rules about paths and tools belong to the service.
 */
#include "commands/diff_tool_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

// An empty optional is still a successful reply; the error side is kept for a call that failed.
std::expected<std::optional<std::string>, std::string> get_repo_diff_tool(git::RepoRequest request,
                                                                          Managed<AppState> state) {
  return with_error_text(state.value.git->get_configured_diff_tool(request));
}

std::expected<git::OperationResult, std::string> open_working_tree_diff(git::DiffRequest request,
                                                                        Managed<AppState> state) {
  return with_error_text(state.value.git->open_working_tree_diff(request));
}

std::expected<git::OperationResult, std::string> open_external_diff(git::ExternalDiffRequest request,
                                                                    Managed<AppState> state) {
  return with_error_text(state.value.git->open_external_diff(request));
}

void register_diff_tool_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_repo_diff_tool", get_repo_diff_tool));
  registry.add(bind_command("open_working_tree_diff", open_working_tree_diff));
  registry.add(bind_command("open_external_diff", open_external_diff));
}

}  // namespace pelmor::commands
