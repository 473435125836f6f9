#pragma once
// Merging a branch into the current one through git, and aborting a merge. A stop on conflicts is a
// reply read from the repository afterwards. The variant that follows Git's hooks undoes a merge
// that a commit hook refused, so that the refusal leaves no half-made merge behind.

#include <expected>
#include <filesystem>

#include "git/cli/hook_progress.h"
#include "git/git_error.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/sequencer_requests.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// `git merge` of the request's branch. Refused while a merge, rebase or cherry-pick is in
// progress (a revert is not in the way). A run that stops with MERGE_HEAD is the conflict reply;
// one that fails having merged nothing is git's failure.
std::expected<MergeResult, GitError> merge_branch(const MergeRequest& request);

// As merge_branch with the page following the hooks. With `skip_hooks` the hooks that allow it are
// not run. A refusing commit hook is "hookRejected" once the merge it left is aborted; a failing
// post-merge hook is a warning on a completed merge.
std::expected<GitHookAttemptResult<MergeResult>, GitError> merge_branch_with_progress(
    const MergeRequest& request, bool skip_hooks, const HookProgressCallback& progress);

// Aborts the merge that `refusal`'s hook stopped, when one is in progress. When the abort fails, or
// leaves the merge in progress, the error's standard error starts with a code the page recognises,
// as it must tell the user that the repository may still be in a merge.
std::expected<void, GitError> rollback_merge_after_hook_failure(const std::filesystem::path& repository,
                                                                const GitHookFailure& refusal);

// `git merge --abort`, refused when no merge is in progress.
std::expected<OperationResult, GitError> merge_abort(const RepoRequest& request);

}  // namespace pelmor::git
