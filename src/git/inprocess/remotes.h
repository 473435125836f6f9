#pragma once
// The configured remotes of a repository, read by the repository library.

#include <expected>
#include <vector>

#include "git/git_error.h"
#include "git/git_operation_handler.h"
#include "git/records/reference_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git::inprocess {

// By name, bytewise, each with its fetch URL (its push URL when it has none); a remote without a
// URL is left out. Any failure of the library is answered by the command line.
std::expected<std::vector<RemoteInfo>, GitError> get_remotes(const RepoRequest& request,
                                                             const GitOperationHandler& command_line);

}  // namespace pelmor::git::inprocess
