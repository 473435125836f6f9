#pragma once
// One commit in full, read by the repository library; what it reads otherwise than git is read by
// the command line.

#include <git2.h>

#include <expected>
#include <string>
#include <vector>

#include "git/git_error.h"
#include "git/records/history_replies.h"
#include "git/records/working_copy_requests.h"
#include "library_error.h"

namespace pelmor::git::inprocess {

// The commit a full 40-digit id names (an abbreviated id is refused), with its people after the
// mailmap, its body and trailers, and the tags that point at it. A repository the library cannot
// open for its format, a rewritten history and a message in another encoding go to `command_line`.
std::expected<CommitDetails, GitError> get_commit_details(const CommitDetailsRequest& request,
                                                          const GitOperationHandler& command_line);

// The short names of the tags that point at `commit`, as git's tag --points-at lists them, by full
// name.
std::expected<std::vector<std::string>, LibraryError> collect_commit_tags(git_repository& repository,
                                                                          const git_oid& commit);

}  // namespace pelmor::git::inprocess
