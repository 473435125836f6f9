/*
 * Hands each conflict command to the Git service and turns a failure into text for the page. The
 * two side-taking handlers call the service directly through the managed state, while the merge
 * tool goes through a helper that takes the whole application context.
 */
#include "commands/conflict_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> conflict_accept_ours(git::FileRequest request,
                                                                      Managed<AppState> state) {
  return with_error_text(state.value.git->conflict_accept_ours(request));
}

std::expected<git::OperationResult, std::string> conflict_accept_theirs(git::FileRequest request,
                                                                        Managed<AppState> state) {
  return with_error_text(state.value.git->conflict_accept_theirs(request));
}

std::expected<git::OperationResult, std::string> open_merge_tool(git::FileRequest request, AppContext app) {
  // The service method is a template argument, so the handler supplies only the context and the
  // request.
  return through_git_service<&git::GitService::open_merge_tool>(app, request);
}

void register_conflict_commands(CommandRegistry& registry) {
  registry.add(bind_command("conflict_accept_ours", conflict_accept_ours));
  registry.add(bind_command("conflict_accept_theirs", conflict_accept_theirs));
  registry.add(bind_command("open_merge_tool", open_merge_tool));
}

}  // namespace pelmor::commands
