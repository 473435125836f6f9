#pragma once
// Deleting and renaming a local branch and setting its upstream, through git. Each is refused while
// a merge, rebase, cherry-pick or revert is in progress.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/reference_requests.h"

namespace pelmor::git {

// `git branch -d`, or -D with `force`: an unmerged branch without force is git's refusal.
std::expected<OperationResult, GitError> delete_branch(const DeleteBranchRequest& request);

// Refuses a missing old branch, an existing new one and a new name git would not take.
std::expected<OperationResult, GitError> rename_branch(const RenameBranchRequest& request);

// The upstream `remote`/`remote_branch` must exist as a remote-tracking branch: one not fetched yet
// is refused before git is asked to set it.
std::expected<OperationResult, GitError> set_branch_upstream(const SetBranchUpstreamRequest& request);

}  // namespace pelmor::git
