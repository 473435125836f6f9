#pragma once
// The local and remote-tracking branches, read by the repository library, with where each local
// branch stands against its configured upstream.

#include <expected>
#include <vector>

#include "git/git_error.h"
#include "git/git_operation_handler.h"
#include "git/records/reference_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git::inprocess {

// Local branches, then remote-tracking ones (without remote heads), each by full name. Any
// failure of the library is answered by the command line.
std::expected<std::vector<BranchInfo>, GitError> get_branches(const RepoRequest& request,
                                                              const GitOperationHandler& command_line);

}  // namespace pelmor::git::inprocess
