/*
 * Lists and edits the remotes of a repository through the Git service. The list takes the
 * application context and fetches the service inside its body, where a failed lookup becomes the
 * error reply. The edits receive the state directly and call the service at once, turning a
 * backend failure into text.
 */
#include "commands/remote_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

std::expected<std::vector<git::RemoteInfo>, std::string> get_remotes(git::RepoRequest request, AppContext app) {
  // The operation is a template argument, from which the helper works out the reply type, so this
  // signature has to match what GitService::get_remotes yields.
  return through_git_service<&git::GitService::get_remotes>(app, request);
}

std::expected<git::OperationResult, std::string> add_remote(git::AddRemoteRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->add_remote(request));
}

std::expected<git::OperationResult, std::string> remove_remote(git::RemoveRemoteRequest request,
                                                               Managed<AppState> state) {
  return with_error_text(state.value.git->remove_remote(request));
}

std::expected<git::OperationResult, std::string> rename_remote(git::RenameRemoteRequest request,
                                                               Managed<AppState> state) {
  return with_error_text(state.value.git->rename_remote(request));
}

std::expected<git::OperationResult, std::string> set_remote_url(git::SetRemoteUrlRequest request,
                                                                Managed<AppState> state) {
  return with_error_text(state.value.git->set_remote_url(request));
}

// Holds its thread until the call returns, so a slow remote delays whatever else waits for that
// thread.
std::expected<git::OperationResult, std::string> prune_remote(git::PruneRemoteRequest request,
                                                              Managed<AppState> state) {
  return with_error_text(state.value.git->prune_remote(request));
}

// The page's names equal the function names; both sides change together.
void register_remote_commands(CommandRegistry& registry) {
  registry.add(bind_command("get_remotes", get_remotes));
  registry.add(bind_command("add_remote", add_remote));
  registry.add(bind_command("remove_remote", remove_remote));
  registry.add(bind_command("rename_remote", rename_remote));
  registry.add(bind_command("set_remote_url", set_remote_url));
  registry.add(bind_command("prune_remote", prune_remote));
}

}  // namespace pelmor::commands
