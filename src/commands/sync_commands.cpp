/*
 * Brings commits in from a remote and sends them out, by three routes. The fetches and the pull
 * analysis go to the git service. The pulls of the current branch and the push call the
 * command-line functions inside with_hook_progress, which turns the page's channel into the
 * callback they report to. pull_branch calls its command-line function directly and reports no
 * progress.
 */
#include "commands/sync_commands.h"

#include "commands/repository_command_support.h"
#include "git/cli/branch_pull.h"
#include "git/cli/pull.h"
#include "git/cli/push.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> fetch_remote(git::FetchRequest request, AppContext app) {
  return through_git_service<&git::GitService::fetch_remote>(app, request);
}

std::expected<git::OperationResult, std::string> auto_fetch_remote(git::RepoRequest request, AppContext app) {
  return through_git_service<&git::GitService::auto_fetch_remote>(app, request);
}

std::expected<git::PullAnalysis, std::string> analyze_pull(git::RepoRequest request, Managed<AppState> state) {
  return with_error_text(state.value.git->analyze_pull(request));
}

std::expected<git::GitHookAttemptResult<git::OperationResult>, std::string> pull_changes(git::RepoRequest request,
                                                                                         bool skip_hooks,
                                                                                         Channel on_progress,
                                                                                         AppContext app) {
  // The lambda's result is this command's reply, so it has run by the time the function returns
  // and may capture the request and skip_hooks by reference. The channel is moved because the
  // wrapper takes it over.
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::pull_changes_with_progress(request, skip_hooks, progress);
  });
}

std::expected<git::GitHookAttemptResult<git::OperationResult>, std::string> pull_with_strategy(
    git::PullStrategyRequest request, bool skip_hooks, Channel on_progress, AppContext app) {
  // Follows the same path as pull_changes; the request type, which brings the strategy, is what
  // sets it apart.
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::pull_with_strategy_with_progress(request, skip_hooks, progress);
  });
}

std::expected<git::BranchPullResult, std::string> pull_branch(git::PullBranchRequest request, AppContext app) {
  // The application's state must be there, as for every repository command, though git runs here.
  if (auto git = git_service(app); !git) return std::unexpected(std::move(git.error()));
  // The service found above is not used for the pull: it lives only as long as the if statement,
  // and the request goes to the command-line function.
  return with_error_text(git::pull_branch(request));
}

std::expected<git::GitHookAttemptResult<git::PushResult>, std::string> push_changes(git::PushRequest request,
                                                                                    bool skip_hooks,
                                                                                    Channel on_progress,
                                                                                    AppContext app) {
  // The push result sits inside the hook attempt's record, so the page has to look at the attempt
  // before it reads the result.
  return with_hook_progress(app, std::move(on_progress), [&](const git::HookProgressCallback& progress) {
    return git::push_changes_with_progress(request, skip_hooks, progress);
  });
}

void register_sync_commands(CommandRegistry& registry) {
  registry.add(bind_command("fetch_remote", fetch_remote));
  registry.add(bind_command("auto_fetch_remote", auto_fetch_remote));
  registry.add(bind_command("analyze_pull", analyze_pull));
  registry.add(bind_command("pull_changes", pull_changes));
  registry.add(bind_command("pull_with_strategy", pull_with_strategy));
  registry.add(bind_command("pull_branch", pull_branch));
  registry.add(bind_command("push_changes", push_changes));
}

}  // namespace pelmor::commands
