/*
 * Serves the merge commands: starting one reports hook progress to the page while it runs, and
 * aborting one is a plain call to the Git service.
 */
#include "commands/merge_commands.h"

#include "commands/repository_command_support.h"
#include "git/cli/merge.h"

namespace pelmor::commands {

std::expected<MergeHookAttempt, std::string> merge_branch(git::MergeRequest request, bool skip_hooks,
                                                          Channel on_progress, AppContext app) {
  // The callable refers to this handler's own parameters, so it is valid only until the handler
  // returns.
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::merge_branch_with_progress(request, skip_hooks, progress);
  });
}

std::expected<git::OperationResult, std::string> merge_abort(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::merge_abort>(app, request);
}

void register_merge_commands(CommandRegistry& registry) {
  registry.add(bind_command("merge_branch", merge_branch));
  registry.add(bind_command("merge_abort", merge_abort));
}

}  // namespace pelmor::commands
