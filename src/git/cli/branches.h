#pragma once
// The branch list through git: local and remote-tracking branches, with where each local branch
// stands against its upstream.

#include <expected>
#include <vector>

#include "git/git_error.h"
#include "git/records/reference_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// The branches in git's order. An upstream whose remote-tracking branch is gone is "missing";
// the row git prints for a detached HEAD is no branch and is left out.
std::expected<std::vector<BranchInfo>, GitError> get_branches(const RepoRequest& request);

}  // namespace pelmor::git
