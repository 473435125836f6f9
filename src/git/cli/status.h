#pragma once
// The working-tree status of a repository read through git: changed, staged, untracked and
// conflicted files with their line counts, the branch, and the operation in progress.

#include <expected>

#include "git/git_error.h"
#include "git/records/status_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// Fails only on the repository path and on the status run itself; every later read that fails
// leaves its field empty, false or null.
std::expected<RepoStatus, GitError> get_repo_status(const RepoRequest& request);

}  // namespace pelmor::git
