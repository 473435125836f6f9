#pragma once
// Bringing a local branch that no work tree has checked out up to date with its upstream, without
// touching any work tree or index: the upstream branch is fetched into a temporary reference of this
// call's own, and the branch moves only when that is a fast-forward. It never merges or rebases.

#include <expected>

#include "git/git_error.h"
#include "git/records/pull_analysis.h"
#include "git/records/sync_requests.h"

namespace pelmor::git {

// Refusals are InvalidInput whose whole text is a code the page recognises: PELMOR_BRANCH_INVALID,
// PELMOR_BRANCH_CHECKED_OUT, PELMOR_BRANCH_NO_UPSTREAM, PELMOR_BRANCH_UPSTREAM_MISSING or
// PELMOR_BRANCH_DIVERGENT. The temporary reference is gone again when this returns.
std::expected<BranchPullResult, GitError> pull_branch(const PullBranchRequest& request);

}  // namespace pelmor::git
