/*
 * Forwards the steps of a cherry-pick to the repository service, each through the same helper with
 * a different member function. Nothing about a cherry-pick in progress is kept here: continuing
 * and aborting pass on just the repository request.
 */
#include "commands/cherry_pick_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

std::expected<git::CherryPickResult, std::string> cherry_pick_start(git::CherryPickRequest request, AppContext app) {
  return through_git_service<&git::GitService::cherry_pick_start>(app, request);
}

std::expected<git::CherryPickResult, std::string> cherry_pick_continue(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::cherry_pick_continue>(app, request);
}

// Replies with a plain OperationResult, whereas starting and continuing return a CherryPickResult.
std::expected<git::OperationResult, std::string> cherry_pick_abort(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::cherry_pick_abort>(app, request);
}

void register_cherry_pick_commands(CommandRegistry& registry) {
  registry.add(bind_command("cherry_pick_start", cherry_pick_start));
  registry.add(bind_command("cherry_pick_continue", cherry_pick_continue));
  registry.add(bind_command("cherry_pick_abort", cherry_pick_abort));
}

}  // namespace pelmor::commands
