#pragma once
// Adding, removing, renaming and re-pointing remotes and pruning their stale remote-tracking
// branches, through git. Names and URLs are trimmed and checked before git runs; a URL is shown in
// a message only with its credentials redacted; the configuration keeps it as given but for a
// password, which neither git's command line nor the configuration ever holds.

#include <expected>

#include "git/git_error.h"
#include "git/records/operation_results.h"
#include "git/records/reference_requests.h"

namespace pelmor::git {

std::expected<OperationResult, GitError> add_remote(const AddRemoteRequest& request);
std::expected<OperationResult, GitError> remove_remote(const RemoveRemoteRequest& request);
std::expected<OperationResult, GitError> rename_remote(const RenameRemoteRequest& request);
std::expected<OperationResult, GitError> set_remote_url(const SetRemoteUrlRequest& request);

// Contacts the remote; git's report of what it pruned is the output, absent when there was nothing.
std::expected<OperationResult, GitError> prune_remote(const PruneRemoteRequest& request);

}  // namespace pelmor::git
