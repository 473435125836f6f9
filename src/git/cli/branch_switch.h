#pragma once
// Switching to a branch through git. Local changes are neither stashed nor forced: when git refuses
// to switch, its refusal is the answer.

#include <expected>

#include "git/cli/hook_progress.h"
#include "git/git_error.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/reference_requests.h"

namespace pelmor::git {

// `git switch`, and `git checkout` when that fails (a git older than switch); the checkout's
// failure is the answer then. Refused while a merge, rebase, cherry-pick or revert is in progress.
std::expected<OperationResult, GitError> switch_branch(const BranchRequest& request);

// As switch_branch with the window following the post-checkout hook, whose failure is only a
// warning. Falls back to checkout only for a git that has no switch.
std::expected<GitHookAttemptResult<OperationResult>, GitError> switch_branch_with_progress(
    const BranchRequest& request, const HookProgressCallback& progress);

}  // namespace pelmor::git
