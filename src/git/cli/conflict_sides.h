#pragma once
// Resolving a conflicted file by taking one side of the merge.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// Writes our side (the checked-out branch's) of the path to the work tree and stages it, which
// marks the conflict resolved. Nothing is rolled back when staging fails.
std::expected<OperationResult, GitError> conflict_accept_ours(const FileRequest& request);

// The same with their side (the side being merged, picked or applied).
std::expected<OperationResult, GitError> conflict_accept_theirs(const FileRequest& request);

}  // namespace pelmor::git
