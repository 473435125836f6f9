#pragma once
// The commands that exchange commits between the open repository and its remotes, always through
// git whatever backendMode says: fetch_remote and the automatic fetch, the pull analysis on the
// main thread (analyze_pull), the pull of the current branch as git's configuration says or by a
// chosen strategy, the fast-forward of another branch without checking it out (pull_branch), and
// push_changes. The two pulls and the push run while the page follows Git's hooks on its progress
// channel; a refusing hook, a stop on conflicts and a rejected push are replies, not failures.

#include <expected>
#include <string>

#include "app_state.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/pull_analysis.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"
#include "ipc/command_binding.h"
#include "ipc/command_registry.h"

namespace pelmor::commands {

std::expected<git::OperationResult, std::string> fetch_remote(git::FetchRequest request, AppContext app);
// The fetch the page starts by itself on its timer: a read (git/cli/fetch.h).
std::expected<git::OperationResult, std::string> auto_fetch_remote(git::RepoRequest request, AppContext app);
// Waits on the main thread for the status and the few small git runs of the analysis.
std::expected<git::PullAnalysis, std::string> analyze_pull(git::RepoRequest request, Managed<AppState> state);
std::expected<git::GitHookAttemptResult<git::OperationResult>, std::string> pull_changes(git::RepoRequest request,
                                                                                         bool skip_hooks,
                                                                                         Channel on_progress,
                                                                                         AppContext app);
std::expected<git::GitHookAttemptResult<git::OperationResult>, std::string> pull_with_strategy(
    git::PullStrategyRequest request, bool skip_hooks, Channel on_progress, AppContext app);
std::expected<git::BranchPullResult, std::string> pull_branch(git::PullBranchRequest request, AppContext app);
std::expected<git::GitHookAttemptResult<git::PushResult>, std::string> push_changes(git::PushRequest request,
                                                                                    bool skip_hooks,
                                                                                    Channel on_progress,
                                                                                    AppContext app);

void register_sync_commands(CommandRegistry& registry);

}  // namespace pelmor::commands
