#pragma once
// The tags of a repository, read by the repository library.

#include <expected>
#include <vector>

#include "git/git_error.h"
#include "git/git_operation_handler.h"
#include "git/records/reference_replies.h"
#include "git/records/working_copy_requests.h"

namespace pelmor::git::inprocess {

// Highest version first (version_cmp), each with the full id its reference names (the tag
// object of an annotated tag) and the first line of an annotated tag's message. Any failure of
// the library is answered by the command line.
std::expected<std::vector<TagInfo>, GitError> get_tags(const RepoRequest& request,
                                                       const GitOperationHandler& command_line);

}  // namespace pelmor::git::inprocess
