#pragma once
// One page of the history of the current checkout, read by the repository library: newest commit
// time first, with labels and signature kinds.

#include <cstddef>
#include <expected>
#include <vector>

#include "git/git_error.h"
#include "git/git_operation_handler.h"
#include "git/records/commit_history_requests.h"
#include "git/records/history_replies.h"
#include "library_error.h"

namespace pelmor::git::inprocess {

// Topological order, all references, and any failure of the library are the command line's; a
// repository without commits has an empty history.
std::expected<std::vector<CommitHistoryItem>, GitError> get_commit_history(const CommitHistoryRequest& request,
                                                                           const GitOperationHandler& command_line);

// The page of `limit` commits after skipping `offset`, or the first failure of the library. A
// full page keeps its walk, which the page after it continues.
std::expected<std::vector<CommitHistoryItem>, LibraryError> collect_commit_history_with_gix(
    const CommitHistoryRequest& request, std::size_t limit, std::size_t offset);

}  // namespace pelmor::git::inprocess
