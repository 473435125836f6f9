#pragma once
// Fetching from a remote through git, pruning the remote-tracking branches that are gone there.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/sync_requests.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// `git fetch --prune`, from the request's remote when it names one (trimmed and checked as a remote
// name), else from the remote git's own configuration chooses. Runs no hooks.
std::expected<OperationResult, GitError> fetch_remote(const FetchRequest& request);

// The fetch the window starts by itself, from the remote git's own configuration chooses: a read,
// so that none of the programs the repository's own configuration names runs, and refused when
// that configuration sets how git reaches a remote (transport_settings.h). No submodule is
// fetched.
std::expected<OperationResult, GitError> auto_fetch_remote(const RepoRequest& request);

}  // namespace pelmor::git
