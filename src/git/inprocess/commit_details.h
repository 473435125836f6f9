#pragma once
// One commit in full, read by the repository library; there is no command-line fallback.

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
// mailmap, its body and trailers, and the tags that resolve to it.
std::expected<CommitDetails, GitError> get_commit_details(const CommitDetailsRequest& request);

// The short names of the tags that resolve to `commit`, through annotated tags, by full name.
std::expected<std::vector<std::string>, LibraryError> collect_commit_tags(git_repository& repository,
                                                                          const git_oid& commit);

}  // namespace pelmor::git::inprocess
