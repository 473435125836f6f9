#pragma once
// Where HEAD and the current branch's configured upstream stand, read by the repository library.

#include <expected>

#include "git/git_error.h"
#include "git/git_operation_handler.h"
#include "git/records/history_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git::inprocess {

// A repository that cannot be opened is the command line's; after that nothing fails, and what
// cannot be read stays absent.
std::expected<CommitMarkers, GitError> get_commit_markers(const RepoRequest& request,
                                                          const GitOperationHandler& command_line);

}  // namespace pelmor::git::inprocess
