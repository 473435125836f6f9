#pragma once
// The added and removed line counts of one file's staged or unstaged change.

#include <expected>

#include "git/git_error.h"
#include "git/records/status_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// Binary content and an unchanged file count 0 and 0; the sums stop at the largest 32-bit value.
std::expected<NumstatResult, GitError> get_numstat(const NumstatRequest& request);

}  // namespace pelmor::git
