/*
 * Starts, continues and aborts a rebase for the page. Start and continue wrap their git call in a
 * lambda that with_hook_progress runs with a callback feeding the page's channel, while abort
 * follows no hooks and goes straight to the Git service.
 */
#include "commands/rebase_commands.h"

#include "commands/repository_command_support.h"
#include "git/cli/rebase.h"

namespace pelmor::commands {

std::expected<RebaseHookAttempt, std::string> rebase_start(git::RebaseRequest request, Channel on_progress,
                                                           AppContext app) {
  // The lambda may hold the request by reference because it is run before this call returns. The
  // channel is moved, so no copy here outlives the operation.
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::rebase_start_with_progress(request, progress);
  });
}

std::expected<RebaseHookAttempt, std::string> rebase_continue(git::RepoRequest request, Channel on_progress,
                                                              AppContext app) {
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::rebase_continue_with_progress(request, progress);
  });
}

std::expected<git::OperationResult, std::string> rebase_abort(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::rebase_abort>(app, request);
}

void register_rebase_commands(CommandRegistry& registry) {
  registry.add(bind_command("rebase_start", rebase_start));
  registry.add(bind_command("rebase_continue", rebase_continue));
  registry.add(bind_command("rebase_abort", rebase_abort));
}

}  // namespace pelmor::commands
