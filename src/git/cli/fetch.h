#pragma once
// Fetching from a remote through git, pruning the remote-tracking branches that are gone there.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/sync_requests.h"

namespace pelmor::git {

// `git fetch --prune`, from the request's remote when it names one (trimmed and checked as a remote
// name), else from the remote git's own configuration chooses. Runs no hooks.
std::expected<OperationResult, GitError> fetch_remote(const FetchRequest& request);

}  // namespace pelmor::git
