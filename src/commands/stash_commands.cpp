/*
 * Carries the stash requests to the git service by two routes. The two listings and the making of
 * a stash use through_git_service, which takes the application context; applying, popping and
 * dropping call the service in the managed state directly. Each function's last parameter fits its
 * route, so moving a command to the other route changes its signature too.
 */
#include "commands/stash_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

std::expected<std::vector<git::StashEntry>, std::string> stash_list(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::stash_list>(app, request);
}

std::expected<std::vector<std::string>, std::string> list_stash_untracked_paths(git::RepoRequest request,
                                                                                AppContext app) {
  return through_git_service<&git::GitService::list_stash_untracked_paths>(app, request);
}

std::expected<git::OperationResult, std::string> stash(git::StashPushRequest request, AppContext app) {
  return through_git_service<&git::GitService::stash>(app, request);
}

// Apply and pop answer a MergeResult, unlike drop, because putting stashed changes back is a merge
// that can end in conflicts.
std::expected<git::MergeResult, std::string> stash_apply(git::StashRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->stash_apply(request));
}

std::expected<git::MergeResult, std::string> stash_pop(git::StashRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->stash_pop(request));
}

std::expected<git::OperationResult, std::string> stash_drop(git::StashRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->stash_drop(request));
}

void register_stash_commands(CommandRegistry& registry) {
  registry.add(bind_command("stash_list", stash_list));
  registry.add(bind_command("list_stash_untracked_paths", list_stash_untracked_paths));
  registry.add(bind_command("stash", stash));
  registry.add(bind_command("stash_apply", stash_apply));
  registry.add(bind_command("stash_pop", stash_pop));
  registry.add(bind_command("stash_drop", stash_drop));
}

}  // namespace pelmor::commands
