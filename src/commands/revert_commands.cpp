/*
 * Passes each step of a revert to the git service member given as template argument to
 * through_git_service, which reaches the service from the application context. Nothing is kept
 * here between the steps: continue and abort take the plain repository request, not the one the
 * revert started with.
 */
#include "commands/revert_commands.h"

#include "commands/repository_command_support.h"

namespace pelmor::commands {

std::expected<git::CherryPickResult, std::string> revert_commit_start(git::RevertCommitRequest request,
                                                                      AppContext app) {
  return through_git_service<&git::GitService::revert_commit_start>(app, request);
}

std::expected<git::CherryPickResult, std::string> revert_continue(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::revert_continue>(app, request);
}

std::expected<git::OperationResult, std::string> revert_abort(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::revert_abort>(app, request);
}

void register_revert_commands(CommandRegistry& registry) {
  registry.add(bind_command("revert_commit_start", revert_commit_start));
  registry.add(bind_command("revert_continue", revert_continue));
  registry.add(bind_command("revert_abort", revert_abort));
}

}  // namespace pelmor::commands
