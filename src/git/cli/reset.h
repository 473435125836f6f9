#pragma once
// Moving the current branch to another commit through git.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/sequencer_requests.h"

namespace pelmor::git {

// `git reset` with the mode's flag to the trimmed target, which git reads as a commit only.
std::expected<OperationResult, GitError> reset(const ResetRequest& request);

}  // namespace pelmor::git
