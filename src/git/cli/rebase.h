#pragma once
// Rebasing the current branch through git: start, continue and abort. A stop on conflicts is a
// reply read from the repository afterwards, as is the refusal of a hook in the variants the page
// follows (which offer no retry without hooks).

#include <expected>

#include "git/cli/hook_progress.h"
#include "git/git_error.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/sequencer_requests.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// `git rebase` onto the trimmed target. Refused while a merge, rebase, cherry-pick or revert is in
// progress. A run that fails without leaving a rebase in progress is git's failure.
std::expected<RebaseResult, GitError> rebase_start(const RebaseRequest& request);
std::expected<GitHookAttemptResult<RebaseResult>, GitError> rebase_start_with_progress(
    const RebaseRequest& request, const HookProgressCallback& progress);

// `git rebase --continue`, taking the prepared messages without an editor; refused when no rebase
// is in progress.
std::expected<RebaseResult, GitError> rebase_continue(const RepoRequest& request);
std::expected<GitHookAttemptResult<RebaseResult>, GitError> rebase_continue_with_progress(
    const RepoRequest& request, const HookProgressCallback& progress);

// `git rebase --abort`, refused when no rebase is in progress.
std::expected<OperationResult, GitError> rebase_abort(const RepoRequest& request);

}  // namespace pelmor::git
