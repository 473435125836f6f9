#pragma once
// The history list through git: one page of commits with their labels and signature kinds, and
// where the head and its upstream stand.

#include <expected>
#include <vector>

#include "git/git_error.h"
#include "git/records/commit_history_requests.h"
#include "git/records/history_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git {

// The page the request names (at most commit_history_limit commits after commit_history_offset),
// in git log's order. A repository without commits, or with a broken HEAD, has an empty history.
// Labels and signature kinds that cannot be read are left empty; they never fail the page.
std::expected<std::vector<CommitHistoryItem>, GitError> get_commit_history(const CommitHistoryRequest& request);

// HEAD and the current branch's upstream; what does not resolve is absent.
std::expected<CommitMarkers, GitError> get_commit_markers(const RepoRequest& request);

}  // namespace pelmor::git
