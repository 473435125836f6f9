#pragma once
// Applying one commit's changes to the current branch through git: start, continue and abort. A
// stop on conflicts, or without them on a commit that would be empty, is a reply.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/sequencer_requests.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

std::expected<CherryPickResult, GitError> cherry_pick_start(const CherryPickRequest& request);
std::expected<CherryPickResult, GitError> cherry_pick_continue(const RepoRequest& request);
std::expected<OperationResult, GitError> cherry_pick_abort(const RepoRequest& request);

}  // namespace pelmor::git
