#pragma once
// Pulling into the current branch through git: as git's configuration says (merge or rebase), or by
// a chosen strategy that the pull analysis must allow first. A stop on conflicts is a reply; the
// variants that follow Git's hooks also answer a hook's refusal as a reply, undoing a merge that a
// commit hook refused.

#include <expected>

#include "git/cli/hook_progress.h"
#include "git/git_error.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// `git pull`. A run that leaves a merge or rebase it started is the conflict reply; any other
// failure is git's.
std::expected<OperationResult, GitError> pull_changes(const RepoRequest& request);

// `git pull --ff-only`, `--rebase` or `--no-rebase`, refused before git runs unless the branch is
// behind its upstream (for rebase and merge also: divergent).
std::expected<OperationResult, GitError> pull_with_strategy(const PullStrategyRequest& request);

// As pull_changes with the page following the hooks. With `skip_hooks`, "--no-verify" is passed to
// git. A refusing commit hook of a merge is "hookRejected" once the merge is undone; a refusing hook
// of a rebase is "hookRejected" with no retry offered; a failing post-merge or post-rewrite hook is
// a warning on a completed pull.
std::expected<GitHookAttemptResult<OperationResult>, GitError> pull_changes_with_progress(
    const RepoRequest& request, bool skip_hooks, const HookProgressCallback& progress);

// As pull_with_strategy with the page following the hooks, as pull_changes_with_progress does.
std::expected<GitHookAttemptResult<OperationResult>, GitError> pull_with_strategy_with_progress(
    const PullStrategyRequest& request, bool skip_hooks, const HookProgressCallback& progress);

}  // namespace pelmor::git
