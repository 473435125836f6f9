#pragma once
// Creating a branch through git: from the current head or a base, checked out or not, tracking the
// remote-tracking branch it starts from, or named after it.

#include <expected>

#include "git/cli/hook_progress.h"
#include "git/git_error.h"
#include "git/records/hook_outcomes.h"
#include "git/records/operation_results.h"
#include "git/records/reference_requests.h"

namespace pelmor::git {

// Refused while a merge, rebase, cherry-pick or revert is in progress. A tracking request whose base
// is no remote-tracking branch fails once the branch exists: nothing is rolled back.
std::expected<OperationResult, GitError> create_branch(const CreateBranchRequest& request);

// As create_branch; a branch that is checked out is checked out with the window following the
// post-checkout hook, whose failure comes after the change and is only a warning. Without checkout
// no hook runs and this is create_branch.
std::expected<GitHookAttemptResult<OperationResult>, GitError> create_branch_with_progress(
    const CreateBranchRequest& request, const HookProgressCallback& progress);

}  // namespace pelmor::git
