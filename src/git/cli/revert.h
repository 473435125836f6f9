#pragma once
// Undoing one commit with a new commit through git, without an editor: start, continue and abort.
// A stop on conflicts, or without them on a revert that would be empty, is a reply.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/sequencer_requests.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

std::expected<CherryPickResult, GitError> revert_commit_start(const RevertCommitRequest& request);
std::expected<CherryPickResult, GitError> revert_continue(const RepoRequest& request);
std::expected<OperationResult, GitError> revert_abort(const RepoRequest& request);

}  // namespace pelmor::git
